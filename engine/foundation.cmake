# reel_engine_base: engine log, library loader, interrupt registry, file names, shared FFmpeg helpers, picture
# fitting (the probe and the conversion share it), media probe.
add_library(reel_engine_base STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ThreadId.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StrFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FFLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loading/LibraryLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/InterruptCB.cpp
  ${CMAKE_CURRENT_LIST_DIR}/UnicodeProtocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ErrorTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/BitmapConverter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/PictureChain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/probe/MediaProbe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/probe/MediaFileCheck.cpp
)
target_include_directories(reel_engine_base PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(reel_engine_base PUBLIC reel_core PkgConfig::FFMPEG Threads::Threads)
