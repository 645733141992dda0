#pragma once
// The view's two shaders: GLSL without a version line (1.10), fed by the
// fixed-function inputs gl_Vertex, gl_Normal and gl_Color from client-state arrays.
//
// u_Offset is subtracted from every vertex: the mesh is uploaded as read and centred here (the
// scene's offset); the paths, axes and box are stored centred and drawn with a zero offset.
//
// Lighting: diffuse from a point light in eye space, both sides of a triangle lit (the back side
// with the reversed normal), attenuated by 1 / (1 + 0.25 * distance / u_Size), plus 0.3 ambient;
// the factor multiplies all four colour components.
//
// Faces (u_face_normal 1) take their normal from their own three points: the cross product of
// how the eye-space position changes across the screen (dFdx, dFdy, part of GLSL 1.10) is the
// face's normal on the side that is seen, which is the side the two-sided lighting lights. So a
// mesh needs no normal per corner, and each face is shaded flat, as by its facet normal. Lines
// (u_face_normal 0) are lit by the normals of their points.
//
// Coloured paths (u_palette_colour 1) take their colour from the palette entry of their a_Class
// attribute, passed as the built-in colour: with flat shading (glShadeModel(GL_FLAT)) every
// segment of a strip then has the colour of the vertex it ends at, where a varying of our own
// would blend the colours of its two ends (GLSL 1.10 has no flat varyings).
//
// u_depth_bias moves what is drawn back by that much of the depth range: the bounding box is
// drawn just behind whatever lies on it.

namespace tessik::shaders {

inline constexpr const char* kVertexShader = R"(uniform mat4 u_MVPMatrix;
uniform mat4 u_MVMatrix;
uniform vec4 a_Color;
uniform int u_const_color;
uniform int u_const_normal;
uniform vec3 u_Offset;
uniform int u_palette_colour;
uniform vec4 u_palette[64];
uniform float u_depth_bias;
attribute float a_Class;
varying vec3 v_Position;
varying vec4 v_Color;
varying vec3 v_Normal;
void main()
{
    vec4 vertex = vec4(gl_Vertex.xyz - u_Offset, gl_Vertex.w);
    v_Position = vec3(u_MVMatrix * vertex);
    if (u_const_color == 1)
        v_Color = a_Color;
    else
        v_Color = gl_Color;
    if (u_palette_colour == 1)
        gl_FrontColor = u_palette[int(a_Class)];
    else
        gl_FrontColor = v_Color;
    if (u_const_normal == 0)
        v_Normal = vec3(u_MVMatrix * vec4(gl_Normal, 0.0));
    else
        v_Normal = vec3(0.0, 0.0, 1.0);
    gl_Position = u_MVPMatrix * vertex;
    gl_Position.z += u_depth_bias * gl_Position.w;
}
)";

inline constexpr const char* kFragmentShader = R"(uniform vec3 u_LightPos;
uniform float u_Size;
uniform int u_face_normal;
uniform int u_palette_colour;
varying vec3 v_Position;
varying vec4 v_Color;
varying vec3 v_Normal;
void main()
{
    float distance = length(u_LightPos - v_Position);
    vec3 lightVector = normalize(u_LightPos - v_Position);
    float diffuse;
    if (u_face_normal == 1) {
        vec3 across = cross(dFdx(v_Position), dFdy(v_Position));
        float size = length(across);
        vec3 seen = size > 0.0 ? across / size : vec3(0.0, 0.0, 1.0);
        diffuse = max(dot(seen, lightVector), 0.0);
    } else if (gl_FrontFacing)
        diffuse = max(dot(v_Normal, lightVector), 0.0);
    else
        diffuse = max(dot(-v_Normal, lightVector), 0.0);
    diffuse = diffuse * (1.0 / (1.0 + (0.25 * distance / u_Size)));
    diffuse = diffuse + 0.3;
    vec4 colour = v_Color;
    if (u_palette_colour == 1)
        colour = gl_Color;
    gl_FragColor = colour * diffuse;
}
)";

// The parts of a frame that need less than the program above each have a program of their own,
// which carries from vertex to fragment only what the part needs: the same picture as the
// program above gives them, while a software renderer stores and interpolates far fewer values a
// primitive, which is most of a big frame in time and memory. Each fragment shader is kPartLight
// followed by the part's main, so that the light is worked out in one place, as the program
// above works it out.

// The uniforms and the light of every part's fragment shader: the factor the colour is
// multiplied by, for the normal `normal` (eye space) at the fragment's v_Position.
inline constexpr const char* kPartLight = R"(uniform vec3 u_LightPos;
uniform float u_Size;
uniform vec4 a_Color;
varying vec3 v_Position;
float light_factor(vec3 normal)
{
    float distance = length(u_LightPos - v_Position);
    vec3 lightVector = normalize(u_LightPos - v_Position);
    float diffuse = max(dot(normal, lightVector), 0.0);
    diffuse = diffuse * (1.0 / (1.0 + (0.25 * distance / u_Size)));
    return diffuse + 0.3;
}
// The seen side's normal of the face under the fragment, from how the position changes across
// the screen.
vec3 face_normal()
{
    vec3 across = cross(dFdx(v_Position), dFdy(v_Position));
    float size = length(across);
    return size > 0.0 ? across / size : vec3(0.0, 0.0, 1.0);
}
)";

// The vertex shader of the parts that carry only the eye-space position: the faces and the
// paths (with rapids and the highlight).
inline constexpr const char* kPositionVertexShader = R"(uniform mat4 u_MVPMatrix;
uniform mat4 u_MVMatrix;
uniform vec3 u_Offset;
varying vec3 v_Position;
void main()
{
    vec4 vertex = vec4(gl_Vertex.xyz - u_Offset, gl_Vertex.w);
    v_Position = vec3(u_MVMatrix * vertex);
    gl_Position = u_MVPMatrix * vertex;
}
)";

// The faces of a mesh: a constant colour, the face's own normal.
inline constexpr const char* kFaceFragmentMain = R"(void main()
{
    gl_FragColor = a_Color * light_factor(face_normal());
}
)";

// The mesh's outline and edges: a constant colour lit by the normals of their points (a line's
// fragments count as front-facing).
inline constexpr const char* kLineVertexShader = R"(uniform mat4 u_MVPMatrix;
uniform mat4 u_MVMatrix;
uniform vec3 u_Offset;
varying vec3 v_Position;
varying vec3 v_Normal;
void main()
{
    vec4 vertex = vec4(gl_Vertex.xyz - u_Offset, gl_Vertex.w);
    v_Position = vec3(u_MVMatrix * vertex);
    v_Normal = vec3(u_MVMatrix * vec4(gl_Normal, 0.0));
    gl_Position = u_MVPMatrix * vertex;
}
)";

inline constexpr const char* kLineFragmentMain = R"(varying vec3 v_Normal;
void main()
{
    gl_FragColor = a_Color * light_factor(gl_FrontFacing ? v_Normal : -v_Normal);
}
)";

// The paths, rapids and highlight: a constant colour with the fixed normal (0, 0, 1).
inline constexpr const char* kFlatFragmentMain = R"(void main()
{
    gl_FragColor = a_Color * light_factor(vec3(0.0, 0.0, 1.0));
}
)";

// The faces of a ramped mesh (view/core/ramped_mesh.h): the faces' program, with one value more
// carried to the fragment, the ramp's t: from the point's height (u_Ramp 0: the depth below
// u_Heights.y as a share of u_Heights.y - u_Heights.x) or from its value (u_Ramp 1: a_Value, the
// value over 65535, times u_ValueScale). A fragment at t = 0 takes a_Color; above it the ramp's
// colour, from its five stops at t = 0, 0.25, 0.5, 0.75 and 1. With u_Walls set, so do the
// fragments on a block's outer walls: in the planes x = u_Sides.x, y = u_Sides.y, x = u_Sides.z,
// y = u_Sides.w.
inline constexpr const char* kRampVertexShader = R"(uniform mat4 u_MVPMatrix;
uniform mat4 u_MVMatrix;
uniform vec3 u_Offset;
uniform int u_Ramp;
uniform vec2 u_Heights;
uniform float u_ValueScale;
attribute float a_Value;
varying vec3 v_Position;
varying vec3 v_Model;
varying float v_Ramp;
void main()
{
    vec4 vertex = vec4(gl_Vertex.xyz - u_Offset, gl_Vertex.w);
    v_Position = vec3(u_MVMatrix * vertex);
    v_Model = gl_Vertex.xyz;
    if (u_Ramp == 0)
        v_Ramp = (u_Heights.y - gl_Vertex.z) / max(u_Heights.y - u_Heights.x, 1e-30);
    else
        v_Ramp = a_Value * u_ValueScale;
    gl_Position = u_MVPMatrix * vertex;
}
)";

inline constexpr const char* kRampFragmentMain = R"(uniform vec3 u_Stops[5];
uniform int u_Walls;
uniform vec4 u_Sides;
uniform float u_SideTolerance;
varying vec3 v_Model;
varying float v_Ramp;
void main()
{
    vec4 colour = a_Color;
    bool wall = u_Walls == 1 &&
                (abs(v_Model.x - u_Sides.x) < u_SideTolerance ||
                 abs(v_Model.y - u_Sides.y) < u_SideTolerance ||
                 abs(v_Model.x - u_Sides.z) < u_SideTolerance ||
                 abs(v_Model.y - u_Sides.w) < u_SideTolerance);
    if (v_Ramp > 0.0 && !wall) {
        float at = clamp(v_Ramp, 0.0, 1.0) * 4.0;
        vec3 c = mix(u_Stops[0], u_Stops[1], clamp(at, 0.0, 1.0));
        c = mix(c, u_Stops[2], clamp(at - 1.0, 0.0, 1.0));
        c = mix(c, u_Stops[3], clamp(at - 2.0, 0.0, 1.0));
        c = mix(c, u_Stops[4], clamp(at - 3.0, 0.0, 1.0));
        colour = vec4(c, a_Color.a);
    }
    gl_FragColor = colour * light_factor(face_normal());
}
)";

}  // namespace tessik::shaders
