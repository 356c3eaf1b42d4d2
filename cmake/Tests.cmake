# GoogleTest binaries that link the plug-in's shared code. Every test runs in its own process
# (gtest_discover_tests), and each process moves itself into a fresh network namespace.
find_package(GTest REQUIRED)
include(GoogleTest)
enable_testing()

file(GLOB VELMORA_TEST_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/tests/*.cpp"
    "${CMAKE_SOURCE_DIR}/tests/helpers/*.cpp")

add_executable(VelmoraTests ${VELMORA_TEST_SOURCES})
target_include_directories(VelmoraTests PRIVATE
    $<TARGET_PROPERTY:VelmoraV2,INCLUDE_DIRECTORIES>
    "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(VelmoraTests PRIVATE
    $<TARGET_PROPERTY:VelmoraV2,COMPILE_DEFINITIONS>
    VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(VelmoraTests PRIVATE VelmoraV2 GTest::gtest)

gtest_discover_tests(VelmoraTests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 120)
