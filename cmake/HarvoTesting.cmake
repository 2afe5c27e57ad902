# harvo_add_test(NAME SOURCES src... LIBS lib... [GUI] [LABELS label...]
#                [PROPERTIES name value...])
#
# One GoogleTest program; each TEST becomes its own CTest case. GUI tests run on
# Qt's offscreen platform so they never need a display, and carry the leak
# checker's suppressions. A slow layer (real
# display, interop, fuzz) is added only when HARVO_SLOW_TESTS is on and carries
# the label "slow", so `ctest -LE slow` leaves it out too.
function(harvo_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;LABELS;PROPERTIES" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/lsan_suppressions.cpp)
    endif()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    set(env "HARVO_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "HARVO_BINARY_DIR=${CMAKE_BINARY_DIR}"
            "LC_ALL=C.UTF-8")
    if(ARG_GUI)
        list(APPEND env "QT_QPA_PLATFORM=offscreen" "QT_QPA_FONTDIR=/usr/share/fonts/truetype")
    endif()
    # Each test runs through `cmake -E env`, so every variable reaches it;
    # a list-valued ENVIRONMENT property loses all but its first entry on the
    # way through the discovery script.
    set_target_properties(${name} PROPERTIES
        CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${env}")
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ${ARG_PROPERTIES})
endfunction()
