#version 330 core
// One program for every picture layout and colour mode: packed RGB(A),
// planar YUV (BT.601, BT.709, BT.2020 with optional PQ tone mapping), linear
// light, and a solid colour for the wipe mask.
// WIDE_GAMUT 0 leaves the BT.2020 branch out (the renderer builds that
// variant for pictures that never take it).
#ifndef WIDE_GAMUT
#define WIDE_GAMUT 1
#endif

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
uniform bool deepSamples; // YUV planes of 16-bit samples (10-bit codes shifted up)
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

// y in 0..1 from black to white, u and v in -0.5..0.5: the codes expanded
// from video range.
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
    // Plane 0 is read once for every mode: a software GL runs the branches
    // of uniform conditions side by side, so each read here costs them all.
    vec4 plane0 = texture(texSampler0, texCoord);
    if (solidColor) {
        fragColor = vec4(solidColorRGB, alpha);
    } else if (linear) {
        // Alpha is not encoded: it weighs the display colour as for any
        // packed picture.
        fragColor = vec4(safePow(plane0.rgb, 1.0 / 2.2), plane0.a * alpha);
    } else if (yuv) {
        // Video range: black at code 16, white at 235, chroma 128 +- 112,
        // in units of the sample size (8-bit codes, or 8-bit codes << 8).
        float unit = deepSamples ? 256.0 / 65535.0 : 1.0 / 255.0;
        float y = (plane0.r - 16.0 * unit) / (219.0 * unit);
        float u = (texture(texSampler1, texCoord).r - 128.0 * unit) / (224.0 * unit);
        float v = (texture(texSampler2, texCoord).r - 128.0 * unit) / (224.0 * unit);
        vec3 rgb;
#if WIDE_GAMUT
        if (!rec709 && rec2020) {
            rgb = convertRec2020(y, u, v);
        } else
#endif
        {
            // BT.709 or BT.601: one formula, its coefficients chosen (R from
            // v; G from u and v; B from u).
            vec4 k = rec709 ? vec4(1.5748, 0.1873, 0.4681, 1.8556)
                            : vec4(1.403, 0.344, 0.714, 1.770);
            rgb = vec3(y + k.x * v, y - k.y * u - k.z * v, y + k.w * u);
        }
        fragColor = vec4(rgb, alpha);
    } else {
        fragColor = vec4(plane0.rgb, plane0.a * alpha);
    }
}
