#include "cli/render_exec.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/commands.h"
#include "cli/render_options.h"
#include "view/core/process_memory.h"

namespace tessik::cli {

namespace {

// The folder of the running program, from /proc/self/exe; "" when it cannot be read.
std::string own_folder()
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

int never_runs(const Arguments&)
{
    throw RunError("render: run through tessik-render");
}

}  // namespace

// The table entry lists the command and its help; running it goes through exec_renderer.
const Command render_command{"render", render_summary, render_help, render_options, never_runs};

int exec_renderer(int argc, char** argv)
{
    set_diagnostic_prefix("tessik render");
    std::vector<std::string> words;
    for (int i = 2; i < argc; ++i) words.emplace_back(argv[i]);
    return exec_renderer(words);
}

int exec_renderer(const std::vector<std::string>& given)
{
    const std::string folder = own_folder();
    const std::string program = folder + "/tessik-render";
    std::vector<char*> words;
    words.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& word : given) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    // Set here, the renderer starts with it and need not start itself again (loading its
    // libraries twice).
    ask_for_huge_page_malloc();
    if (!folder.empty()) ::execv(program.c_str(), words.data());
    const int error = errno;
    report_error("cannot run " + program + ": " + std::strerror(error) +
                 " (tessik-render draws the pictures; it is installed beside tessik)");
    return exit_failure;
}

}  // namespace tessik::cli
