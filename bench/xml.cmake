# Parse + free of XML documents, our reader against pugixml in the same run.
find_package(pugixml REQUIRED)
qel_add_bench(xml SOURCES ${CMAKE_CURRENT_LIST_DIR}/xml_bench.cpp LIBS foundations platform pugixml::pugixml)
