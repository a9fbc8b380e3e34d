// Program entry, execution and reports: written on the execution branch.
