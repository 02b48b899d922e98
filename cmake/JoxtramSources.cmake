# Every source of the shared code: all .cpp files below Source/, by subsystem folder.
file(GLOB_RECURSE JOXTRAM_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/Source/*.cpp)

# The signal processing (Source/dsp) builds as a target of its own whose include path
# holds no other folder of Source/ (see CMakeLists.txt).
file(GLOB_RECURSE JOXTRAM_DSP_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/Source/dsp/*.cpp)
list(REMOVE_ITEM JOXTRAM_SOURCES ${JOXTRAM_DSP_SOURCES})
