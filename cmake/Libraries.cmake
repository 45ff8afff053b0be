# The two libraries of the main program.

# ostrel_base: core services and the widget kit; shared by every program.
ostrel_collect(BASE_SOURCES RECURSE DIRS core widgets/kit)
add_library(ostrel_base SHARED ${BASE_SOURCES} ${CMAKE_SOURCE_DIR}/resources/base.qrc)
target_include_directories(ostrel_base PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ostrel_base PUBLIC ostrel_platform
  Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Sql Qt5::Xml)

# ostrel: the rest of the main program.
ostrel_collect(MAIN_SOURCES DIRS widgets)
ostrel_collect(MAIN_SOURCES_R RECURSE DIRS cloud devices devicetree mainwindow screen transfer history)
add_library(ostrel SHARED ${MAIN_SOURCES} ${MAIN_SOURCES_R} ${CMAKE_SOURCE_DIR}/resources/ostrel.qrc)
target_link_libraries(ostrel PUBLIC ostrel_base ostrel_projectdb
  Qt5::SerialPort Qt5::Charts Qt5::PrintSupport Qt5::Svg
  QuaZip::QuaZip PkgConfig::PCAP qt5keychain)

add_subdirectory(plcchannel)

# Translations of the main program: lrelease turns the .ts files into .qm
# files, compiled into ostrel as ":/lang_English.qm" and ":/lang_Chinese.qm".
set(OSTREL_TS_FILES
  ${CMAKE_SOURCE_DIR}/resources/translations/lang_English.ts
  ${CMAKE_SOURCE_DIR}/resources/translations/lang_Chinese.ts)
set(OSTREL_TR_DIR ${CMAKE_BINARY_DIR}/translations)
file(MAKE_DIRECTORY ${OSTREL_TR_DIR})
set_source_files_properties(${OSTREL_TS_FILES} PROPERTIES OUTPUT_LOCATION ${OSTREL_TR_DIR})
qt5_add_translation(OSTREL_QM_FILES ${OSTREL_TS_FILES})
set(OSTREL_TR_QRC ${OSTREL_TR_DIR}/ostrel_translations.qrc)
file(WRITE ${OSTREL_TR_QRC}.in
  "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n<qresource prefix=\"/\">\n"
  "    <file>lang_English.qm</file>\n    <file>lang_Chinese.qm</file>\n"
  "</qresource>\n</RCC>\n")
configure_file(${OSTREL_TR_QRC}.in ${OSTREL_TR_QRC} COPYONLY)
set(OSTREL_TR_CPP ${OSTREL_TR_DIR}/qrc_ostrel_translations.cpp)
add_custom_command(OUTPUT ${OSTREL_TR_CPP}
  COMMAND Qt5::rcc --name ostrel_translations --output ${OSTREL_TR_CPP} ${OSTREL_TR_QRC}
  DEPENDS ${OSTREL_TR_QRC} ${OSTREL_QM_FILES}
  WORKING_DIRECTORY ${OSTREL_TR_DIR}
  COMMENT "Compiling the translations into ostrel")
set_source_files_properties(${OSTREL_TR_CPP} PROPERTIES GENERATED TRUE SKIP_AUTOGEN ON)
target_sources(ostrel PRIVATE ${OSTREL_TR_CPP})

# The project database (tier 1) and the view objects and device objects (tier 3).
add_subdirectory(${CMAKE_SOURCE_DIR}/project ${CMAKE_BINARY_DIR}/project)
