# ringbeat-render: a track's visualisation to a video file (included by app/CMakeLists.txt).
add_executable(ringbeat-render
  ${CMAKE_CURRENT_LIST_DIR}/batch_plan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batch_render.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_options.cpp)
target_include_directories(ringbeat-render PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(ringbeat-render PRIVATE
  ringbeat_offline ringbeat_machine_share ringbeat_render_sizing ringbeat_look ringbeat_timed_text ringbeat_video ringbeat_render_gl ringbeat_analysis ringbeat_beat ringbeat_audio
  Threads::Threads)
