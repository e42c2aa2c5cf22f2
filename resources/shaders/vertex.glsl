#version 330 core
// Viewport quads: positions in normalised device units, zoomed and panned.
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 vertexTexCoord;

uniform vec2 panZoomOffset;
uniform float zoomFactor;

out vec2 texCoord;

void main()
{
    vec3 p = position * zoomFactor;
    gl_Position = vec4(p.x + panZoomOffset.x, p.y - panZoomOffset.y, p.z, 1.0);
    texCoord = vertexTexCoord;
}
