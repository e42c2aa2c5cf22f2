#version 330 core
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D plane0;
void main()
{
    fragColor = vec4(texture(plane0, vTexCoord).rgb, 1.0);
}
