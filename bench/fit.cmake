# fit_bench: 20 generated clips fitted into 8 MB and 25 MB with the MP4 default, against one pass at the same
# rate. copy_bench: a 60 s 1080p MKV through "Same as source" into MP4, against the ffmpeg tool's stream copy
# and the MP4 default encode, with the video packets compared.
add_executable(fit_bench ${CMAKE_CURRENT_LIST_DIR}/fit_bench.cpp)
target_link_libraries(fit_bench PRIVATE reel_wizard reel_core)
add_executable(copy_bench ${CMAKE_CURRENT_LIST_DIR}/copy_bench.cpp)
target_link_libraries(copy_bench PRIVATE reel_wizard reel_core)
