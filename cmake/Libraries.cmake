# The two libraries of the main program.

# ostrel_base: core services and the widget kit; shared by every program.
ostrel_collect(BASE_SOURCES RECURSE DIRS core widgets/kit)
add_library(ostrel_base SHARED ${BASE_SOURCES} ${CMAKE_SOURCE_DIR}/resources/base.qrc)
target_include_directories(ostrel_base PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ostrel_base PUBLIC ostrel_platform
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Xml)

# ostrel: the rest of the main program.
ostrel_collect(MAIN_SOURCES DIRS widgets)
ostrel_collect(MAIN_SOURCES_R RECURSE DIRS cloud devices devicetree mainwindow project screen transfer history plcchannel)
add_library(ostrel SHARED ${MAIN_SOURCES} ${MAIN_SOURCES_R} ${CMAKE_SOURCE_DIR}/resources/ostrel.qrc)
target_link_libraries(ostrel PUBLIC ostrel_base
  Qt5::SerialPort Qt5::Charts Qt5::PrintSupport Qt5::Svg
  QuaZip::QuaZip PkgConfig::PCAP qt5keychain)
