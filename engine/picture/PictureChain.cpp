#include "engine/picture/PictureChain.h"

#include <cmath>

#include "engine/StrFormat.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
}

namespace engine {

namespace {

bool Same(AVRational a, AVRational b) {
    return (a.num <= 0 || a.den <= 0) == (b.num <= 0 || b.den <= 0) &&
           (a.num <= 0 || a.den <= 0 || av_cmp_q(a, b) == 0);
}

bool FieldOrderInterlaced(AVFieldOrder order) {
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

// zscale's names for the colour properties it is told of the source.
const char* TransferName(AVColorTransferCharacteristic t) {
    return t == AVCOL_TRC_ARIB_STD_B67 ? "arib-std-b67" : "smpte2084";
}

const char* MatrixName(AVColorSpace m) {
    switch (m) {
        case AVCOL_SPC_BT2020_CL:
            return "2020_cl";
        case AVCOL_SPC_BT709:
            return "709";
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            return "170m";
        default:
            return "2020_ncl";  // what HDR video is made with
    }
}

const char* PrimariesName(AVColorPrimaries p) {
    switch (p) {
        case AVCOL_PRI_BT709:
            return "709";
        case AVCOL_PRI_SMPTE432:
            return "smpte432";
        default:
            return "2020";
    }
}

}  // namespace

bool PictureSource::SameChain(const PictureSource& o) const {
    return width == o.width && height == o.height && pixFmt == o.pixFmt && Same(sar, o.sar) &&
           rotation == o.rotation && Hdr() == o.Hdr() && (!Hdr() || transfer == o.transfer);
}

int DisplayRotation(const AVStream* st) {
    const auto* matrix =
        reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    // av_display_rotation_get gives the counter-clockwise angle the matrix turns the picture by
    const double angle = -av_display_rotation_get(matrix);
    if (std::isnan(angle)) return 0;
    const int right = static_cast<int>(std::lround(angle / 90.0)) * 90;
    return ((right % 360) + 360) % 360;
}

PictureSource StreamPictureSource(const AVStream* st) {
    const AVCodecParameters* par = st->codecpar;
    PictureSource s;
    s.width = par->width;
    s.height = par->height;
    s.pixFmt = par->format;
    const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
    if (sar.num > 0 && sar.den > 0) s.sar = sar;
    s.rotation = DisplayRotation(st);
    s.interlaced = FieldOrderInterlaced(par->field_order);
    s.transfer = par->color_trc;
    s.primaries = par->color_primaries;
    s.matrix = par->color_space;
    s.range = par->color_range;
    return s;
}

PictureSource FramePictureSource(const AVStream* st, const AVFrame* frame) {
    PictureSource s = StreamPictureSource(st);
    s.width = frame->width;
    s.height = frame->height;
    s.pixFmt = frame->format;
    const AVRational sar =
        av_guess_sample_aspect_ratio(nullptr, const_cast<AVStream*>(st), const_cast<AVFrame*>(frame));
    s.sar = sar.num > 0 && sar.den > 0 ? sar : AVRational{1, 1};
    if (frame->interlaced_frame) s.interlaced = s.flaggedPerPicture = true;
    if (frame->color_trc != AVCOL_TRC_UNSPECIFIED) s.transfer = frame->color_trc;
    if (frame->color_primaries != AVCOL_PRI_UNSPECIFIED) s.primaries = frame->color_primaries;
    if (frame->colorspace != AVCOL_SPC_UNSPECIFIED) s.matrix = frame->colorspace;
    if (frame->color_range != AVCOL_RANGE_UNSPECIFIED) s.range = frame->color_range;
    return s;
}

std::string CorrectionFilters(const PictureSource& src, bool deinterlace) {
    std::string chain;
    auto add = [&chain](const std::string& f) { chain += (chain.empty() ? "" : ",") + f; };
    // bwdif keeps the frame rate (one picture per frame); with per-picture flags it leaves progressive
    // pictures of a mixed stream as they are
    if (deinterlace && src.interlaced && src.width >= 4 && src.height >= 4)
        add(FormatStr("bwdif=mode=send_frame:parity=auto:deint=%s",
                      src.flaggedPerPicture ? "interlaced" : "all"));
    if (src.Hdr()) {
        // Light made linear (100 nits as the SDR white), the BT.709 gamut, the highlights compressed by
        // Mobius (which keeps in-range colours as they are: on a PQ test pattern it keeps 81 % of the SDR
        // source's saturation, against 59 % for Hable and 75 % for Reinhard), then BT.709's curve and
        // matrix in limited range, converted to YUV here rather than by the scaler (which assumes BT.601).
        const bool full = src.range == AVCOL_RANGE_JPEG;
        add(FormatStr("zscale=tin=%s:min=%s:pin=%s:rin=%s:t=linear:npl=100,format=gbrpf32le",
                      TransferName(src.transfer), MatrixName(src.matrix), PrimariesName(src.primaries),
                      full ? "full" : "limited"));
        add("zscale=p=709,tonemap=tonemap=mobius:desat=0,zscale=t=709:m=709:r=limited,format=yuv420p");
    }
    if (src.rotation == 90) add("transpose=clock");
    if (src.rotation == 180) add("hflip,vflip");
    if (src.rotation == 270) add("transpose=cclock");
    return chain;
}

}  // namespace engine
