# A folder named Kilnmark.ini is no defaults file: the form starts from the built-in values
# without a box, and "Writer &Default " writes them, as without a file; standard error says
# each time that the file was not used and why.
start Kilnmark
show 1000
click 1025
show 1000
