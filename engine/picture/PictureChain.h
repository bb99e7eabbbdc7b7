#pragma once
// The corrections a source picture needs before it is fitted into the output's frame, decided from what the
// picture and its stream say of themselves: interlaced fields woven into whole pictures, HDR (PQ or HLG)
// mapped to SDR BT.709, and the rotation the display matrix asks for. They run in that order, before the
// user's filters and the fitting (size, bars, pixel shape) that VideoFilter adds at the end.

#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libavutil/rational.h>
}

struct AVFrame;
struct AVStream;

namespace engine {

// What a picture (or, before the first picture, its stream) says of itself.
struct PictureSource {
    int width = 0, height = 0;
    int pixFmt = -1;
    AVRational sar{1, 1};
    // Degrees clockwise that turn the stored picture upright: 0, 90, 180 or 270.
    int rotation = 0;
    // Stored as two fields (the stream's field order says so, or the picture is flagged);
    // flaggedPerPicture: the pictures carry the flag themselves, so the deinterlacer can leave progressive
    // ones alone.
    bool interlaced = false;
    bool flaggedPerPicture = false;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;

    bool Hdr() const { return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67; }
    bool Turned() const { return rotation == 90 || rotation == 270; }
    // The size and pixel shape once the rotation is applied.
    int UprightWidth() const { return Turned() ? height : width; }
    int UprightHeight() const { return Turned() ? width : height; }
    AVRational UprightSar() const { return Turned() ? AVRational{sar.den, sar.num} : sar; }
    // Another graph is needed when any of these change (the next file of a join, a new size mid-stream).
    // Interlacing is not among them: a stream that mixes interlaced and progressive pictures keeps one
    // deinterlacer, which leaves the progressive pictures alone.
    bool SameChain(const PictureSource& o) const;
};

// Degrees clockwise that turn the stream's pictures upright, from its display matrix: 0, 90, 180 or 270
// (other angles are rounded to the nearest right angle).
int DisplayRotation(const AVStream* st);

// The facts of the stream's pictures, before any picture was decoded.
PictureSource StreamPictureSource(const AVStream* st);
// The facts of one decoded picture; where the picture says nothing, the stream's.
PictureSource FramePictureSource(const AVStream* st, const AVFrame* frame);

// The filters (libavfilter's text form) that correct the source, in order; empty when it needs none.
// deinterlace: the output is progressive, so an interlaced source is deinterlaced.
std::string CorrectionFilters(const PictureSource& src, bool deinterlace);

}  // namespace engine
