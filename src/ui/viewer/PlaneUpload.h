#pragma once

#include <QOpenGLTexture>

class VideoFrame;

// Which texture formats the OpenGL renderer allocates for YUV picture
// planes. Packed pictures always get four channels of their sample size
// (RGBA8, or RGBA16 for the 16-bit linear-light layouts).
enum class PlaneTextureFormats {
    // One channel per YUV plane (R8 / R16): the same pictures as Wide for a
    // fraction of the upload work. The default.
    Compact,
    // Four- and three-channel textures (RGBA8 / RGB16) for every plane, kept
    // for comparison in tests and benchmarks.
    Wide,
};

// How one plane of a frame goes into a texture: the texture's size is the
// picture's own (chroma rounded up), so texture coordinates run 0..1 over
// real samples only; the padded rows are described to the upload by row
// length or alignment. No GL calls here.
struct PlaneUpload
{
    int width = 0;  // texture size in texels
    int height = 0;
    const void* data = nullptr;
    int rowLength = 0;  // GL_UNPACK_ROW_LENGTH in texels, 0 for width
    int alignment = 1;  // GL_UNPACK_ALIGNMENT
    // No row length and alignment describe the rows (only for odd strides
    // no layout produces): the rows must be copied tight first.
    bool needsRepack = false;
    int rowBytes = 0;   // bytes of picture in a row
    int lineBytes = 0;  // bytes from one row to the next
    QOpenGLTexture::TextureFormat textureFormat = QOpenGLTexture::RGBA8_UNorm;
    QOpenGLTexture::PixelFormat pixelFormat = QOpenGLTexture::RGBA;
    QOpenGLTexture::PixelType pixelType = QOpenGLTexture::UInt8;
};

// Planes the renderer uploads for a layout: 1 packed, 3 planar; 0 unknown.
int UploadPlaneCount(int pixelLayout);
// The texture format a layout's planes get.
QOpenGLTexture::TextureFormat PlaneTextureFormat(int pixelLayout, PlaneTextureFormats formats);
// False when the frame has no such plane.
bool DescribePlaneUpload(const VideoFrame& frame, int plane, PlaneTextureFormats formats,
                         PlaneUpload* upload);
