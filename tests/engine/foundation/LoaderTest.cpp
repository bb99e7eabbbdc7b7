/*
 * Tests the loader that binds the FFmpeg shared libraries at run time. LoadAVLib loads a set from
 * a directory and routes library log output to the engine log; a replaceable version query lets a
 * test report a mismatched major version, and one mismatch must leave the whole set unloaded with
 * a single-line message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "LogCollector.h"
#include "engine/loading/LibraryLoader.h"

extern "C" {
#include <libavcodec/version.h>
#include <libavfilter/avfilter.h>
#include <libavutil/log.h>
#include <libswscale/version.h>
}

using namespace engine;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Packs versions as major in bits 16 up, minor in bits 8 to 15 and micro below; avfilter reports
// its build major plus one, minor 2 and micro 3, every other library its build major exactly.
unsigned FilterOneMajorAhead(TLibrary lib) {
    if (lib == libAVFilter) return static_cast<unsigned>(LIBAVFILTER_VERSION_MAJOR + 1) << 16 | 2 << 8 | 3;
    return static_cast<unsigned>(TFFLoader::BuildMajor(lib)) << 16;
}

struct RestoreLoader {
    // Runs at scope exit even when checks fail, dropping the version query and reloading so later
    // tests find the libraries loaded.
    ~RestoreLoader() {
        FFLoader().SetVersionQuery(nullptr);
        EXPECT_TRUE(LoadAVLib("lib"));
    }
};

}  // namespace

TEST(Loader, LoadAVLibLoadsTheEncoderLibrariesAndHooksTheLog) {
    LogCollector log(llInfo);
    ASSERT_TRUE(LoadAVLib("/opt/reel/lib")) << AVLibLastErrMsg();
    EXPECT_TRUE(AVLibLoaded());
    EXPECT_EQ(FFLoader().LibraryPath(), "/opt/reel/lib");
    for (int i = 0; i < kLibraryCount; ++i)
        EXPECT_EQ(FFLoader().LibLoaded(TLibrary(i)), i != libAVDevice) << TFFLoader::LibraryName(TLibrary(i));
    av_log(nullptr, AV_LOG_ERROR, "captured after loading\n");
    // Messages sent through av_log arrive in the engine log with the trailing newline removed.
    EXPECT_THAT(log.messages(), ::testing::Contains("captured after loading"));
    // Loading again is harmless and keeps everything loaded.
    EXPECT_TRUE(LoadAVLib("/opt/reel/lib"));
    EXPECT_TRUE(FFLoader().Load(AllLibraries));
    EXPECT_TRUE(FFLoader().Loaded(AllLibraries));
}

TEST(Loader, LibraryFileNamesCarryTheBuildMajor) {
    EXPECT_EQ(FFLoader().LibraryFileName(libAVCodec),
              "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
    EXPECT_EQ(FFLoader().LibraryFileName(libSwScale),
              "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR));
}

TEST(Loader, AMismatchedMajorFailsTheWholeSetWithTheLoadMessage) {
    RestoreLoader restore;
    // Unloading first makes the next load consult the version query for every library.
    FFLoader().Unload(AllLibraries);
    FFLoader().SetVersionQuery(&FilterOneMajorAhead);
    EXPECT_FALSE(LoadAVLib("lib"));
    const std::string expectedStart =
        "Load library libavfilter.so." + std::to_string(LIBAVFILTER_VERSION_MAJOR) + " error: ";
    EXPECT_THAT(AVLibLastErrMsg(), StartsWith(expectedStart));
    // The message quotes the version the query reported, in major.minor.micro form.
    EXPECT_THAT(AVLibLastErrMsg(), HasSubstr(std::to_string(LIBAVFILTER_VERSION_MAJOR + 1) + ".2.3"));
    EXPECT_EQ(AVLibLastErrMsg().find('\n'), std::string::npos);  // one line in the log window
    EXPECT_FALSE(AVLibLoaded());
    // The avfilter mismatch must leave no library of the set loaded.
    for (int i = 0; i < kLibraryCount; ++i)
        EXPECT_FALSE(FFLoader().LibLoaded(TLibrary(i)))
            << "left loaded: " << TFFLoader::LibraryName(TLibrary(i));
    // A library outside the failing one loads on its own.
    EXPECT_TRUE(FFLoader().LoadLib(libAVCodec));
}
