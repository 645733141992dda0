#pragma once
// `tessik render`, and `tessik simulate` for a picture, run the program tessik-render, installed
// in the same folder as tessik, so that only drawing loads the window system and OpenGL
// libraries.

#include <string>
#include <vector>

namespace tessik::cli {

// Replaces this process with tessik-render from tessik's own folder, given the words after
// "render" (argv[2] on). Returns only when it cannot: then it has said why, and the result is
// the exit status.
int exec_renderer(int argc, char** argv);
// The same with the words given: {"simulate", ...} draws the picture of `tessik simulate`.
int exec_renderer(const std::vector<std::string>& words);

}  // namespace tessik::cli
