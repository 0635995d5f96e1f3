# What the offline programs share: the progress line, and the render's output file
# (included by app/CMakeLists.txt).
add_library(ringbeat_offline
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_bar.cpp)
target_include_directories(ringbeat_offline PUBLIC ${PROJECT_SOURCE_DIR})
