# kel_module(name SOURCES ... DEPENDS ... [PUBLIC_LIBS ...]): one static library per src/ folder, named
# kel_<name>, so the dependency graph between modules stays visible and acyclic.
function(kel_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
    add_library(kel_${name} STATIC ${ARG_SOURCES})
    target_include_directories(kel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    foreach(dep IN LISTS ARG_DEPENDS)
        target_link_libraries(kel_${name} PUBLIC kel_${dep})
    endforeach()
    if(ARG_LIBS)
        target_link_libraries(kel_${name} PUBLIC ${ARG_LIBS})
    endif()
    kel_warnings(kel_${name})
endfunction()

# kel_test(name sources... DEPENDS ...): one GoogleTest binary, run off UTC so local offsets are exercised.
# The Windows build runs it under the cross-compiling emulator (wine64); PRE_TEST lists tests at CTest time,
# not at build time.
function(kel_test name)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    foreach(dep IN LISTS ARG_DEPENDS)
        target_link_libraries(${name} PRIVATE kel_${dep})
    endforeach()
    target_link_libraries(${name} PRIVATE kel_test_support GTest::gtest_main)
    kel_warnings(${name})
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
        PROPERTIES ENVIRONMENT "TZ=Europe/Kyiv" TIMEOUT 300)
endfunction()
