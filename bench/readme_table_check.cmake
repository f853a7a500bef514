# Fails when README.md's bus table is not what `bus_cost --readme` prints now.
#   cmake -DBUS_COST=<bus_cost> -DREADME=<README.md> -P readme_table_check.cmake
execute_process(COMMAND "${BUS_COST}" --readme OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bus_cost --readme exited with ${rc}")
endif()
file(READ "${README}" readme)
string(FIND "${readme}" "${table}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "README.md's bus table differs from `bus_cost --readme`; "
                      "paste its output over the table:\n${table}")
endif()
