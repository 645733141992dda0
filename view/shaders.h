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

// The faces of a mesh have a program of their own, which carries nothing from vertex to fragment
// but the eye-space position: the same picture as the program above gives faces (a constant
// colour, the face's own normal), while a software renderer stores and interpolates a third of
// the values per triangle, which is most of a big mesh's frame in time and memory.
inline constexpr const char* kFaceVertexShader = R"(uniform mat4 u_MVPMatrix;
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

inline constexpr const char* kFaceFragmentShader = R"(uniform vec3 u_LightPos;
uniform float u_Size;
uniform vec4 a_Color;
varying vec3 v_Position;
void main()
{
    float distance = length(u_LightPos - v_Position);
    vec3 lightVector = normalize(u_LightPos - v_Position);
    vec3 across = cross(dFdx(v_Position), dFdy(v_Position));
    float size = length(across);
    vec3 seen = size > 0.0 ? across / size : vec3(0.0, 0.0, 1.0);
    float diffuse = max(dot(seen, lightVector), 0.0);
    diffuse = diffuse * (1.0 / (1.0 + (0.25 * distance / u_Size)));
    diffuse = diffuse + 0.3;
    gl_FragColor = a_Color * diffuse;
}
)";

// The mesh's outline and edges have one too: a constant colour lit by the normals of their
// points, the same picture as the view's program gives lines lit by a normal array.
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

inline constexpr const char* kLineFragmentShader = R"(uniform vec3 u_LightPos;
uniform float u_Size;
uniform vec4 a_Color;
varying vec3 v_Position;
varying vec3 v_Normal;
void main()
{
    float distance = length(u_LightPos - v_Position);
    vec3 lightVector = normalize(u_LightPos - v_Position);
    float diffuse;
    if (gl_FrontFacing)
        diffuse = max(dot(v_Normal, lightVector), 0.0);
    else
        diffuse = max(dot(-v_Normal, lightVector), 0.0);
    diffuse = diffuse * (1.0 / (1.0 + (0.25 * distance / u_Size)));
    diffuse = diffuse + 0.3;
    gl_FragColor = a_Color * diffuse;
}
)";

// And the paths, rapids and highlight: a constant colour with the fixed normal (0, 0, 1).
inline constexpr const char* kFlatVertexShader = R"(uniform mat4 u_MVPMatrix;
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

inline constexpr const char* kFlatFragmentShader = R"(uniform vec3 u_LightPos;
uniform float u_Size;
uniform vec4 a_Color;
varying vec3 v_Position;
void main()
{
    float distance = length(u_LightPos - v_Position);
    vec3 lightVector = normalize(u_LightPos - v_Position);
    float diffuse = max(dot(vec3(0.0, 0.0, 1.0), lightVector), 0.0);
    diffuse = diffuse * (1.0 / (1.0 + (0.25 * distance / u_Size)));
    diffuse = diffuse + 0.3;
    gl_FragColor = a_Color * diffuse;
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

inline constexpr const char* kRampFragmentShader = R"(uniform vec3 u_LightPos;
uniform float u_Size;
uniform vec4 a_Color;
uniform vec3 u_Stops[5];
uniform int u_Walls;
uniform vec4 u_Sides;
uniform float u_SideTolerance;
varying vec3 v_Position;
varying vec3 v_Model;
varying float v_Ramp;
void main()
{
    float distance = length(u_LightPos - v_Position);
    vec3 lightVector = normalize(u_LightPos - v_Position);
    vec3 across = cross(dFdx(v_Position), dFdy(v_Position));
    float size = length(across);
    vec3 seen = size > 0.0 ? across / size : vec3(0.0, 0.0, 1.0);
    float diffuse = max(dot(seen, lightVector), 0.0);
    diffuse = diffuse * (1.0 / (1.0 + (0.25 * distance / u_Size)));
    diffuse = diffuse + 0.3;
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
    gl_FragColor = colour * diffuse;
}
)";

}  // namespace tessik::shaders
