// The view's shader program: compiled and linked from the sources the view keeps, with the
// driver's log in the error when either step fails.

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "view/ez_opengl_frame.h"
#include "view/shaders.h"

namespace tessik {

// The member-function pointers let one check serve both shaders and programs. On failure the
// object is deleted here before the throw, so callers must not delete it again.
void EZ_OpenGL_Frame::require_status(GLuint object, GLenum status_name, StatusQuery status_query,
                                     LogQuery log_query, Remove remove, const char* failure)
{
    GLint status = 0;
    (this->*status_query)(object, status_name, &status);
    if (status == 1) return;
    GLint log_length = 0;
    (this->*status_query)(object, GL_INFO_LOG_LENGTH, &log_length);
    // At least one byte is kept, so the log query has a valid buffer even when the driver reports
    // a length of 0.
    std::string log(static_cast<std::size_t>(std::max(log_length, 1)), '\0');
    GLsizei written = 0;
    (this->*log_query)(object, static_cast<GLsizei>(log.size()), &written, log.data());
    // The written count leaves out the terminating zero, so trimming to it keeps zero bytes out of
    // the message.
    log.resize(static_cast<std::size_t>(std::max(written, 0)));
    (this->*remove)(object);
    throw std::runtime_error(failure + log);
}

GLuint EZ_OpenGL_Frame::CompileShader(GLenum type, const std::string& source)
{
    const GLuint handle = glCreateShader(type);
    const char* text = source.c_str();
    // GL copies the source during this call, so the pointer into the string need not outlive it;
    // null lengths mean the text is zero-terminated.
    glShaderSource(handle, 1, &text, nullptr);
    glCompileShader(handle);
    require_status(handle, GL_COMPILE_STATUS, &QOpenGLFunctions_2_0::glGetShaderiv,
                   &QOpenGLFunctions_2_0::glGetShaderInfoLog, &QOpenGLFunctions_2_0::glDeleteShader,
                   "CompileShader Failed:\n");
    return handle;
}

// The caller owns the returned program. Either compile or the link can throw, and by then every GL
// object made here has been deleted.
GLuint EZ_OpenGL_Frame::link_program(const std::string& vertex_text,
                                     const std::string& fragment_text)
{
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_text);
    GLuint fragment = 0;
    try {
        fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_text);
    } catch (...) {
        // CompileShader deletes only the shader that failed, so the vertex shader compiled before
        // it has to be released here.
        glDeleteShader(vertex);
        throw;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // A binding takes effect only at the next link, so it must come before glLinkProgram. Programs
    // without a_Class link all the same.
    glBindAttribLocation(program, kClassAttribute, "a_Class");
    glLinkProgram(program);
    // The shader objects are no longer needed once linked (or once the link failed).
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    // Checked after both shaders are released, so a throw has only the program left to delete.
    require_status(program, GL_LINK_STATUS, &QOpenGLFunctions_2_0::glGetProgramiv,
                   &QOpenGLFunctions_2_0::glGetProgramInfoLog,
                   &QOpenGLFunctions_2_0::glDeleteProgram, "LinkProgram Failed:\n");
    return program;
}

void EZ_OpenGL_Frame::make_part_programs()
{
    // A part's fragment shader: the shared light, then the part's own main.
    const auto fragment = [](const char* main_text) {
        // The light text goes first because each main calls functions and reads uniforms declared
        // in it.
        return std::string(shaders::kPartLight) + main_text;
    };
    const struct {
        GLuint* program;
        const char* vertex;
        std::string fragment;
    } programs[] = {
        {&m_face_shader, shaders::kPositionVertexShader, fragment(shaders::kFaceFragmentMain)},
        {&m_line_shader, shaders::kLineVertexShader, fragment(shaders::kLineFragmentMain)},
        {&m_flat_shader, shaders::kPositionVertexShader, fragment(shaders::kFlatFragmentMain)},
        {&m_ramp_shader, shaders::kRampVertexShader, fragment(shaders::kRampFragmentMain)}};
    for (const auto& p : programs) {
        // The old program is deleted and its name zeroed before linking, so a failed link leaves
        // 0, which draw_ramped_faces tests for, and not a deleted name.
        if (*p.program != 0) glDeleteProgram(*p.program);
        *p.program = 0;
        // Caught inside the loop, so one part's failure does not keep the later parts from being
        // built.
        try {
            *p.program = link_program(p.vertex, p.fragment);
        } catch (const std::exception&) {
            // That part is drawn by the view's program then, as the same picture.
        }
    }
}

void EZ_OpenGL_Frame::Create_and_Compile_Shader()
{
    if (shader != 0) {
        glDeleteProgram(shader);
        shader = 0;
    }
    // Unlike the part programs, a failure here reaches the caller, with the member still 0 because
    // it is set only after a good link.
    const GLuint program = link_program(vertex_shader_text, fragment_shader_text);
    shader = program;
}

}  // namespace tessik
