# The bridge benchmark calls the engine library's exports and the wire codec.
target_link_libraries(bridge_bench PRIVATE qel_engine qel_wire)
