# reel_engine: encoder component, option language with its compatibility table and presets, transcoding loop.
add_library(reel_engine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/options/OptionText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options/X264Presets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options/LegacyOptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loading/FrameHookModules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options/OptionLanguage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options/OptionRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/TaskInputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/TaskOutputs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/StreamKeeping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/OutputSizes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/LocalPath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/StreamMap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/ReadLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/DemuxStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/DecodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/PictureFit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/VideoFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/VideoFilterStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/AudioConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/AudioStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/TaskFrameHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/CodecOpening.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/EncodeStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/HeadersAndTrailers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stages/MuxStage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task/TaskRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Previewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduling/TaskList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit/FitRun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit/FitPlan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fit/PassProgress.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scheduling/TaskScheduler.cpp
)
target_include_directories(reel_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(reel_engine PUBLIC reel_engine_base reel_core PkgConfig::FFMPEG Threads::Threads ${CMAKE_DL_LIBS})
