/*
 * Works out how one plane of a frame is handed to a texture upload. The pixel layout's entry
 * decides the plane count, formats and chroma size, while the frame supplies the data pointer, row
 * count and strides. The result also says whether an alignment or a row length can express the row
 * padding, or whether the rows need copying first.
 */
#include "ui/viewer/PlaneUpload.h"

#include "media/VideoFrame.h"

namespace {

// Shifting the negated value right rounds toward minus infinity, so the result rounds up: 1921
// with shift 1 gives -961, then 961.
int CeilShift(int n, int shift)
{
    return -((-n) >> shift);
}

int RoundUp(int n, int multiple)
{
    return (n + multiple - 1) / multiple * multiple;
}

} // namespace

int UploadPlaneCount(int pixelLayout)
{
    const PixelLayoutInfo* info = GetPixelLayoutInfo(pixelLayout);
    return info ? info->planeCount : 0;
}

QOpenGLTexture::TextureFormat PlaneTextureFormat(int pixelLayout, PlaneTextureFormats formats)
{
    const PixelLayoutInfo* info = GetPixelLayoutInfo(pixelLayout);
    const bool planar = info && info->planeCount == 3;
    const bool wide = info && info->bytesPerSample == 2;
    // An unknown layout has no info and also ends here, with RGBA8.
    if (!planar)
        return wide ? QOpenGLTexture::RGBA16_UNorm : QOpenGLTexture::RGBA8_UNorm;
    if (formats == PlaneTextureFormats::Wide)
        return wide ? QOpenGLTexture::RGB16_UNorm : QOpenGLTexture::RGBA8_UNorm;
    return wide ? QOpenGLTexture::R16_UNorm : QOpenGLTexture::R8_UNorm;
}

bool DescribePlaneUpload(const VideoFrame& frame, int plane, PlaneTextureFormats formats,
                         PlaneUpload* upload)
{
    const PixelLayoutInfo* info = GetPixelLayoutInfo(frame.pixelLayout);
    // These checks run before anything is written, so *upload keeps its old contents when they
    // fail.
    if (!info || !upload || frame.isEmpty || plane < 0 || plane >= info->planeCount
        || plane >= frame.GetPlaneCount() || !frame.GetPlaneData(plane))
        return false;
    PlaneUpload u;
    const bool chroma = plane > 0;
    u.width = CeilShift(frame.width, chroma ? info->chromaShiftW : 0);
    u.height = frame.GetPlaneRows(plane);
    u.data = frame.GetPlaneData(plane);
    u.rowBytes = frame.GetPlaneRowBytes(plane);
    u.lineBytes = frame.GetPlaneLineSize(plane);
    u.textureFormat = PlaneTextureFormat(frame.pixelLayout, formats);
    if (info->planeCount == 1)
        u.pixelFormat = info->samplesPerPixel == 4 ? QOpenGLTexture::RGBA : QOpenGLTexture::RGB;
    else
        u.pixelFormat = QOpenGLTexture::Red;
    u.pixelType = info->bytesPerSample == 2 ? QOpenGLTexture::UInt16 : QOpenGLTexture::UInt8;

    // Rows padded to a power-of-two boundary are described by the alignment
    // alone; otherwise by the row length in texels (an alignment of 1 with
    // the picture's width would shear any padded row).
    const int texelBytes = info->bytesPerSample * info->samplesPerPixel;
    u.needsRepack = true;
    // The smallest matching alignment wins: 1918 picture bytes in a 1920-byte line fail at 1 and 2
    // and match at 4.
    for (int a : {1, 2, 4, 8}) {
        if (RoundUp(u.rowBytes, a) == u.lineBytes) {
            u.alignment = a;
            u.rowLength = 0;
            u.needsRepack = false;
            break;
        }
    }
    // 1920 picture bytes in a 2048-byte line match no alignment; with one-byte texels the row
    // length becomes 2048.
    if (u.needsRepack && u.lineBytes % texelBytes == 0 && u.lineBytes >= u.rowBytes) {
        u.alignment = 1;
        u.rowLength = u.lineBytes / texelBytes;
        u.needsRepack = false;
    }
    *upload = u;
    return u.width > 0 && u.height > 0;
}
