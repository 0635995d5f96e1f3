# ringbeat-tempo: the tempo of a whole file or library, offline (included by app/CMakeLists.txt).
add_library(ringbeat_tempo_options ${CMAKE_CURRENT_LIST_DIR}/tempo_options.cpp)
target_include_directories(ringbeat_tempo_options PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ringbeat_tempo_options PUBLIC ringbeat_option_reader)

# A music library's pieces, none of them decoding: the walk, names as text, the tempo range.
add_library(ringbeat_tempo_library
  ${CMAKE_CURRENT_LIST_DIR}/media_walk.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tempo_range.cpp)
target_include_directories(ringbeat_tempo_library PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ringbeat_tempo_library PUBLIC Threads::Threads)

# The tempo written into music files: TagLib for the tags, the engine's decoding to check the
# tagged copy, and the safe replacement of the original.
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
add_library(ringbeat_tempo_tags
  ${CMAKE_CURRENT_LIST_DIR}/safe_replace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tag_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tempo_tagging.cpp)
target_include_directories(ringbeat_tempo_tags PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(ringbeat_tempo_tags PUBLIC ringbeat_audio PkgConfig::TAGLIB)

add_executable(ringbeat-tempo ${CMAKE_CURRENT_LIST_DIR}/tempo_main.cpp)
target_include_directories(ringbeat-tempo PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(ringbeat-tempo PRIVATE
  ringbeat_tempo_options ringbeat_tempo_library ringbeat_tempo_tags ringbeat_offline ringbeat_machine_share ringbeat_analysis ringbeat_tempo)
