# Every source of the shared code: all .cpp files below Source/, by subsystem folder.
file(GLOB_RECURSE JOXTRAM_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/Source/*.cpp)
