#version 330 core
// One program for every picture layout and colour mode: packed RGB(A),
// planar YUV (BT.601, BT.709, BT.2020 with optional PQ tone mapping), linear
// light, and a solid colour for the wipe mask.
in vec2 texCoord;
out vec4 fragColor;

uniform sampler2D texSampler0;
uniform sampler2D texSampler1;
uniform sampler2D texSampler2;
uniform bool solidColor;
uniform vec3 solidColorRGB;
uniform bool linear;
uniform bool yuv;
uniform bool rec709;
uniform bool rec2020;
uniform bool hdr;
uniform float alpha;

// pow() of a negative base is undefined: clip below zero first.
vec3 safePow(vec3 c, float e)
{
    return pow(max(c, vec3(0.0)), vec3(e));
}

vec3 toneMapAces(vec3 c)
{
    const float exposure = 1.0;
    c *= exposure;
    return (c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14);
}

vec3 convertRec2020(float y, float u, float v)
{
    vec3 c = vec3(y + 1.4746 * v, y - 0.1646 * u - 0.5714 * v, y + 1.8814 * u);
    c = safePow(c, 2.4);
    if (hdr) {
        c = toneMapAces(max(c, vec3(0.0)));
        float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
        c = mix(vec3(luma), c, 1.1);
        c = (c - 0.5) * 1.02 + 0.5;
        c = clamp(c, 0.0, 1.0);
    }
    vec3 r709 = vec3(1.6605 * c.r - 0.5876 * c.g - 0.0728 * c.b,
                     -0.1246 * c.r + 1.1329 * c.g - 0.0083 * c.b,
                     -0.0182 * c.r - 0.1006 * c.g + 1.1187 * c.b);
    return safePow(r709, 1.0 / 2.2);
}

void main()
{
    if (solidColor) {
        fragColor = vec4(solidColorRGB, alpha);
        return;
    }
    if (linear) {
        fragColor = vec4(safePow(texture(texSampler0, texCoord).rgb, 1.0 / 2.2), 1.0);
        return;
    }
    if (yuv) {
        float y = texture(texSampler0, texCoord).r;
        float u = texture(texSampler1, texCoord).r - 0.5;
        float v = texture(texSampler2, texCoord).r - 0.5;
        vec3 rgb;
        if (!rec709 && rec2020) {
            rgb = convertRec2020(y, u, v);
        } else {
            float ye = (y - 16.0 / 255.0) * (255.0 / 219.0);
            float s = 255.0 / 224.0;
            if (rec709)
                rgb = vec3(ye + 1.5748 * s * v, ye - 0.1873 * s * u - 0.4681 * s * v,
                           ye + 1.8556 * s * u);
            else
                rgb = vec3(ye + 1.403 * s * v, ye - 0.344 * s * u - 0.714 * s * v,
                           ye + 1.770 * s * u);
        }
        fragColor = vec4(rgb, alpha);
        return;
    }
    vec4 c = texture(texSampler0, texCoord);
    fragColor = vec4(c.rgb, c.a * alpha);
}
