# Interim tier-3 target of the project store: project/ and DeviceObjectManager.
# The project store's own CMakeLists.txt in project/ replaces this file.
ostrel_sources(OSTREL_PROJECT_SOURCES ${CMAKE_SOURCE_DIR}/project)
add_library(ostrel_project SHARED ${OSTREL_PROJECT_SOURCES}
  ${CMAKE_SOURCE_DIR}/devices/deviceobjectmanager.cpp ${CMAKE_SOURCE_DIR}/devices/deviceobjectmanager.h)
target_include_directories(ostrel_project PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ostrel_project PUBLIC ostrel_devices ostrel_signin ostrel_widgets ostrel_cloud ostrel_core
  PRIVATE ostrel_platform Qt5::Sql)
target_link_options(ostrel_project PRIVATE -Wl,--no-undefined)
ostrel_use_pch(ostrel_project library)
