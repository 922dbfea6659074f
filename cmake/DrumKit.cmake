# The built-in drum kit's 47 sounds are synthesised at build time by a small generator (no JUCE,
# only libvorbisenc) and compiled into the library as Ogg Vorbis files.
add_executable(velmor_gen_drum_kit ${CMAKE_SOURCE_DIR}/tools/drumkit/gen_drum_kit.cpp)
target_link_libraries(velmor_gen_drum_kit PRIVATE PkgConfig::VELMOR_CODECS velmor_warnings)

set(VELMOR_DRUM_KIT_SOURCE ${CMAKE_BINARY_DIR}/generated/DrumKitAudio.cpp)
add_custom_command(
    OUTPUT ${VELMOR_DRUM_KIT_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:velmor_gen_drum_kit> ${VELMOR_DRUM_KIT_SOURCE}
    DEPENDS velmor_gen_drum_kit
    COMMENT "Synthesising the built-in drum kit"
    VERBATIM)
target_sources(Velmor PRIVATE ${VELMOR_DRUM_KIT_SOURCE})
# A file of data alone: it gains nothing from sharing a unity batch.
set_source_files_properties(${VELMOR_DRUM_KIT_SOURCE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
