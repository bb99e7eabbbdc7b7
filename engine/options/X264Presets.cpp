/*
 * Holds the built-in x264 presets as a fixed table of name and option text, in the line format
 * SplitOptionText reads. BuiltinPresets hands out the whole table. FindBuiltinPreset lower-cases
 * the asked name and scans the table in order, returning a pointer into it or null. The table
 * lives for the whole program, so the returned pointers and the Name and Text strings stay valid.
 */
#include "engine/options/X264Presets.h"

#include "engine/options/OptionText.h"

namespace engine {

namespace {

// Lines shared by most speed presets; each preset appends what makes it differ.
#define X264_COMMON                                                                                         \
    "flags=+loop\ncmp=+chroma\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nqcomp=0.6\nqmin=10\n" \
    "qmax=51\nqdiff=4\n"

// Every name is lower case and starts with "libx264-". X264_COMMON always follows a "coder=" line
// ending in LF and ends in LF itself, so the adjacent literals join into whole lines. Seven
// entries do without it: baseline, default, ipod320, ipod640, main, ultrafast and
// ultrafast_firstpass. ultrafast and ultrafast_firstpass have identical texts, as do normal and
// slowfirstpass; placebo_firstpass differs from placebo only in subq. No lossless entry has a bf
// line, and each ends with cqp=0.
const std::vector<TOptionsPreset> kPresets = {
    {"libx264-baseline", "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0"},
    {"libx264-default",
     "coder=1\nflags=+loop\ncmp=+chroma\npartitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\n"
     "subq=7\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\n"
     "qcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=3\ndirectpred=1\ntrellis=1\n"
     "flags2=+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-fast",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=6\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=2\ndirectpred=1\ntrellis=1\nrc_lookahead=30\nflags2=+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-fast_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=2\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=30\nflags2=+wpred-dct8x8+fastpskip\nwpredp=2"},
    {"libx264-faster",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=4\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=2\ndirectpred=1\ntrellis=1\nrc_lookahead=20\nflags2=-mixed_refs+wpred+dct8x8+fastpskip\n"
     "wpredp=1"},
    {"libx264-faster_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=2\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=20\nflags2=-mixed_refs+wpred-dct8x8+fastpskip\n"
     "wpredp=1"},
    {"libx264-fastfirstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=2\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=3\ntrellis=0\nflags2=+wpred-dct8x8+fastpskip\nwpredp=2"},
    {"libx264-hq",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=umh\nsubq=8\nme_range=16\nb_strategy=2\n"
     "bf=3\nrefs=4\ndirectpred=3\ntrellis=1\nflags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-ipod320",
     "coder=0\nbf=0\nflags2=-wpred-dct8x8\nlevel=13\nmaxrate=768000\nbufsize=3000000\nwpredp=0"},
    {"libx264-ipod640",
     "coder=0\nbf=0\nrefs=1\nflags2=-wpred-dct8x8\nlevel=30\nmaxrate=10000000\nbufsize=10000000\nwpredp=0"},
    {"libx264-lossless_fast",
     "coder=0\n" X264_COMMON
     "partitions=-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8\nme_method=hex\nsubq=3\nme_range=16\n"
     "b_strategy=1\ndirectpred=1\nflags2=+fastpskip\ncqp=0"},
    {"libx264-lossless_max",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=esa\nsubq=8\nme_range=16\n"
     "refs=16\nb_strategy=1\ndirectpred=1\nflags2=+mixed_refs+dct8x8+fastpskip\ncqp=0"},
    {"libx264-lossless_medium",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=hex\nsubq=5\nme_range=16\n"
     "b_strategy=1\ndirectpred=1\nflags2=+fastpskip\ncqp=0"},
    {"libx264-lossless_slow",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=umh\nsubq=6\nme_range=16\n"
     "refs=2\nb_strategy=1\ndirectpred=1\nflags2=+dct8x8+fastpskip\ncqp=0"},
    {"libx264-lossless_slower",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8\nme_method=umh\nsubq=8\nme_range=16\n"
     "refs=4\nb_strategy=1\ndirectpred=1\nflags2=+mixed_refs+dct8x8+fastpskip\ncqp=0"},
    {"libx264-lossless_ultrafast",
     "coder=0\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\nme_method=dia\nsubq=0\nme_range=16\n"
     "b_strategy=1\ndirectpred=1\ncqp=0"},
    {"libx264-main", "flags2=-dct8x8"},
    {"libx264-max",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\nme_method=tesa\nsubq=10\nme_range=24\n"
     "b_strategy=2\nbf=16\nrefs=16\ndirectpred=3\ntrellis=2\n"
     "flags2=+bpyramid+mixed_refs+wpred+dct8x8-fastpskip\nwpredp=2"},
    {"libx264-medium",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=7\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=3\ndirectpred=1\ntrellis=1\nflags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-medium_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=2\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nflags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\nwpredp=2"},
    {"libx264-normal",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=6\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=2\ndirectpred=3\ntrellis=0\nflags2=+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-placebo",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\nme_method=tesa\nsubq=11\nme_range=24\n"
     "b_strategy=2\nbf=16\nrefs=16\ndirectpred=3\ntrellis=2\nrc_lookahead=60\n"
     "flags2=+bpyramid+mixed_refs+wpred+dct8x8-fastpskip\nwpredp=2"},
    {"libx264-placebo_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\nme_method=tesa\nsubq=10\nme_range=24\n"
     "b_strategy=2\nbf=16\nrefs=16\ndirectpred=3\ntrellis=2\nrc_lookahead=60\n"
     "flags2=+bpyramid+mixed_refs+wpred+dct8x8-fastpskip\nwpredp=2"},
    {"libx264-slow",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=umh\nsubq=8\nme_range=16\nb_strategy=2\n"
     "bf=3\nrefs=5\ndirectpred=3\ntrellis=1\nrc_lookahead=50\n"
     "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-slow_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=2\nme_range=16\nb_strategy=2\n"
     "bf=3\nrefs=1\ndirectpred=3\ntrellis=0\nrc_lookahead=50\n"
     "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\nwpredp=2"},
    {"libx264-slower",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\nme_method=umh\nsubq=9\nme_range=16\n"
     "b_strategy=2\nbf=3\nrefs=8\ndirectpred=3\ntrellis=2\nrc_lookahead=60\n"
     "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-slower_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\nme_method=dia\nsubq=2\nme_range=16\n"
     "b_strategy=2\nbf=3\nrefs=1\ndirectpred=3\ntrellis=0\nrc_lookahead=60\n"
     "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\nwpredp=2"},
    {"libx264-slowfirstpass",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=6\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=2\ndirectpred=3\ntrellis=0\nflags2=+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-superfast",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=1\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=0\nflags2=-mbtree-mixed_refs+wpred+dct8x8+"
     "fastpskip\n"
     "wpredp=1"},
    {"libx264-superfast_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=1\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=0\nflags2=-mbtree-mixed_refs+wpred-dct8x8+"
     "fastpskip\n"
     "wpredp=1"},
    {"libx264-ultrafast",
     "coder=0\nflags=-loop\ncmp=+chroma\npartitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\n"
     "subq=0\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=0\ni_qfactor=0.71\nb_strategy=0\nqcomp=0.6\n"
     "qmin=10\nqmax=51\nqdiff=4\nbf=0\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=0\naq_mode=0\n"
     "flags2=-bpyramid-mbtree-mixed_refs-wpred-dct8x8+fastpskip\nwpredp=0"},
    {"libx264-ultrafast_firstpass",
     "coder=0\nflags=-loop\ncmp=+chroma\npartitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\n"
     "subq=0\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=0\ni_qfactor=0.71\nb_strategy=0\nqcomp=0.6\n"
     "qmin=10\nqmax=51\nqdiff=4\nbf=0\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=0\naq_mode=0\n"
     "flags2=-bpyramid-mbtree-mixed_refs-wpred-dct8x8+fastpskip\nwpredp=0"},
    {"libx264-veryfast",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=2\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=10\nflags2=-mixed_refs+wpred+dct8x8+fastpskip\n"
     "wpredp=1"},
    {"libx264-veryfast_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partb8x8\nme_method=dia\nsubq=2\nme_range=16\nb_strategy=1\n"
     "bf=3\nrefs=1\ndirectpred=1\ntrellis=0\nrc_lookahead=10\nflags2=-mixed_refs+wpred-dct8x8+fastpskip\n"
     "wpredp=1"},
    {"libx264-veryslow",
     "coder=1\n" X264_COMMON
     "partitions=+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8\nme_method=umh\nsubq=10\nme_range=24\n"
     "b_strategy=2\nbf=8\nrefs=16\ndirectpred=3\ntrellis=2\nrc_lookahead=60\n"
     "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2"},
    {"libx264-veryslow_firstpass",
     "coder=1\n" X264_COMMON
     "partitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\nme_method=dia\nsubq=2\nme_range=24\n"
     "b_strategy=2\nbf=8\nrefs=1\ndirectpred=3\ntrellis=0\nrc_lookahead=60\n"
     "flags2=+bpyramid-mixed_refs+wpred-dct8x8+fastpskip\nwpredp=2"},
};

#undef X264_COMMON

}  // namespace

// The same vector is returned on every call, never a copy.
const std::vector<TOptionsPreset>& BuiltinPresets() {
    return kPresets;
}

const TOptionsPreset* FindBuiltinPreset(std::string_view name) {
    // Only the asked name is lowered. This matches regardless of case because every table name is
    // already lower case, e.g. "LIBX264-HQ" finds "libx264-hq".
    const std::string key = ToLower(name);
    // The scan is linear and returns the first equal name, so a new entry can go anywhere in the
    // table.
    for (const TOptionsPreset& p : kPresets)
        if (key == p.Name) return &p;
    // An unknown name gives null, not an error.
    return nullptr;
}

}  // namespace engine
