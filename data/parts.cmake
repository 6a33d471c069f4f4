# The parts list is generated from the device catalogue (cmake/datagen.cmake).
add_dependencies(zordev_data zordev_parts_list)
