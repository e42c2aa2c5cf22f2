#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
out vec2 vTexCoord;
uniform mat4 mvp;
void main()
{
    vTexCoord = texCoord;
    gl_Position = mvp * vec4(position, 0.0, 1.0);
}
