# harvo_add_layer(TARGET DEPS dep...)
#
# One static library per source folder, from every .cpp in it but main.cpp.
# Include paths are rooted at the repository, so code includes "storage/x.h".
function(harvo_add_layer target)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(${target} STATIC ${sources} ${headers})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# harvo_add_test_folder(PREFIX LIBS lib... [GUI])
#
# Every *_test.cpp of the current folder becomes one test program named
# PREFIX_<file>, linked with LIBS.
function(harvo_add_test_folder prefix)
    cmake_parse_arguments(ARG "GUI" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    foreach(test IN LISTS tests)
        get_filename_component(name ${test} NAME_WE)
        if(ARG_GUI)
            harvo_add_test(${prefix}_${name} SOURCES ${test} LIBS ${ARG_LIBS} GUI LABELS ${prefix})
        else()
            harvo_add_test(${prefix}_${name} SOURCES ${test} LIBS ${ARG_LIBS} LABELS ${prefix})
        endif()
    endforeach()
endfunction()
