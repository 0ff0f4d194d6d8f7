# The example built with Open Watcom's make, wmake, its header dependencies
# written by hdrscan:
#
#   wmake -f makefile.wat                builds demo (demo.exe on DOS and
#                                        Windows), writing DEPENDS.LST first
#   wmake -ms -f makefile.wat            the same, wmake reading the file as
#                                        Microsoft NMAKE does
#   wmake -f makefile.wat HDRSCAN=path   uses another hdrscan binary
#   wmake -f makefile.wat clean          removes what the build made
#
# hdrscan writes one entry per source, main.cpp giving main.OBJ, so the
# objects here are named that way and the list is included as it stands.
HDRSCAN = hdrscan

# The objects, one for each source. wmake has no wildcard of its own, so
# they are named here, and below each with its source.
OBJECTS = main.OBJ util.OBJ

# The folders of included files, separated by ';': wmake finds the headers
# there and the compiler is given each (INCLUDE_DIRS=include;lib names two).
INCLUDE_DIRS = include

# Names to give by hand, in this file: the headers that only other headers
# include, of which every object is then made to depend, and the names the
# list gives that are no file, on each of which wmake would stop (F38).
# Where the step at the end runs, it adds both kinds itself.
NESTED_HEADERS =
NOT_FILES =

# The step at the end needs a POSIX shell and its tools (sed, cut, tr, ls):
# it runs where wmake runs its commands through /bin/sh, and not on DOS or
# Windows.
!ifdef __UNIX__
SH_STEP = yes
!else
SH_STEP = no
!endif

!ifdef __UNIX__
PROGRAM = demo
CC = cc
CXX = c++
NUL = /dev/null
!else
PROGRAM = demo.exe
CC = wcc386
CXX = wpp386
NUL = NUL
!endif

# The first rule is the one a plain wmake makes.
$(PROGRAM): $(OBJECTS)
!ifdef __UNIX__
	$(CXX) -o $@ $(OBJECTS)
!else
	wcl386 -zq -fe=$@ $(OBJECTS)
!endif

# Each object's own source. The list names what a source includes, and
# wmake looks at the source that a rule below finds only once something
# else has put the object out of date: without these lines an edit of a
# source alone would remake nothing.
main.OBJ: main.cpp
util.OBJ: util.c

# The object's ending as hdrscan writes it, and the sources' after it, in
# the order wmake looks for them. On Linux file names keep their case, so
# the capital endings are named too; on DOS and Windows they are the same.
.EXTENSIONS:
!ifdef __UNIX__
.EXTENSIONS: .OBJ .cpp .CPP .c .C .h
!else
.EXTENSIONS: .OBJ .cpp .c .h
!endif
.h: $(INCLUDE_DIRS)
.c: $(INCLUDE_DIRS)

!ifdef __UNIX__
INCLUDES = -I$(INCLUDE_DIRS:;= -I)
.cpp.OBJ:
	$(CXX) $(CPPFLAGS) $(CXXFLAGS) $(INCLUDES) -c -o $@ $[@
.CPP.OBJ:
	$(CXX) $(CPPFLAGS) $(CXXFLAGS) $(INCLUDES) -c -o $@ $[@
.c.OBJ:
	$(CC) $(CPPFLAGS) $(CFLAGS) $(INCLUDES) -c -o $@ $[@
.C.OBJ:
	$(CC) $(CPPFLAGS) $(CFLAGS) $(INCLUDES) -x c -c -o $@ $[@
!else
.cpp.OBJ:
	$(CXX) -zq $(CXXFLAGS) -i=$(INCLUDE_DIRS) -fo=$@ $[@
.c.OBJ:
	$(CC) -zq $(CFLAGS) -i=$(INCLUDE_DIRS) -fo=$@ $[@
!endif

# A command that fails leaves no target behind.
.ERASE

clean: .SYMBOLIC
	rm -f $(PROGRAM) $(OBJECTS) DEPENDS.LST DEPENDS.WAT

# wmake reads an included file as it stands and never makes it first, so
# hdrscan writes the list on every run, before it is read; its messages
# still reach the screen. A failed run stops wmake here.
!if [$(HDRSCAN) > $(NUL)]
!error hdrscan did not write DEPENDS.LST
!endif

# The step that needs a POSIX shell: the lines below that start with "#sh "
# are a script, which the !if hands to sh (a line of !if can hold no '#').
# It writes DEPENDS.WAT, which adds to the two lists at the top the files
# that included files include, and the names the list gives that are no
# file.
!ifeq SH_STEP yes
!if [sed -n "s/^.sh //p" $(__MAKEFILES__) | sh -s "$(INCLUDE_DIRS)" > DEPENDS.WAT]
!error the POSIX shell step did not write DEPENDS.WAT
!endif
!endif
!include DEPENDS.LST
!ifeq SH_STEP yes
!include DEPENDS.WAT
!endif

#sh set -f
#sh LC_ALL=C
#sh export LC_ALL
#sh IFS=';'
#sh set -- $1
#sh unset IFS
#sh dirs=$*
#sh # A listed name is a file where wmake looks for it: where it stands, or
#sh # in INCLUDE_DIRS for the endings of the .h: and .c: lines above. Its
#sh # path is then in $f.
#sh listed() {
#sh     f=$1
#sh     test -f "$f" && return 0
#sh     case $1 in
#sh     *.h | *.c)
#sh         for d in $dirs; do
#sh             f=$d/$1
#sh             test -f "$f" && return 0
#sh         done
#sh         ;;
#sh     esac
#sh     return 1
#sh }
#sh # A name that a file includes is looked for where the compiler looks:
#sh # beside that file, here, then in INCLUDE_DIRS.
#sh included() {
#sh     for d in "$2" . $dirs; do
#sh         case $1 in /*) f=$1 ;; *) f=$d/$1 ;; esac
#sh         test "$d" = . && f=$1
#sh         test -f "$f" && return 0
#sh     done
#sh     return 1
#sh }
#sh # A file once, however many paths lead to it.
#sh inode() {
#sh     set -- $(ls -Ldi "$1")
#sh     echo "$1"
#sh }
#sh # The list's names are the fields after its tabs: those that are no file
#sh # are declared, the others read for the names they include.
#sh missing=
#sh queue=
#sh for n in $(cut -f 2 DEPENDS.LST | tr -d '\r'); do
#sh     if listed "$n"; then
#sh         queue="$queue $f"
#sh     else
#sh         case " $missing " in *" $n "*) ;; *) missing="$missing $n" ;; esac
#sh     fi
#sh done
#sh # Every file that an included file includes, at any depth, by hdrscan's
#sh # rule: a line with a '#', blanks, include in any letter case, and the
#sh # name from its first double quote to the next. A path goes into
#sh # DEPENDS.WAT, which wmake reads, only when it leads to a file and the
#sh # name in it holds nothing but letters, digits and _+@/.- (any other
#sh # byte could be code for wmake) and starts with no dot but ./ and ../,
#sh # as wmake drops such a name.
#sh nested=
#sh scanned=
#sh while test -n "$queue"; do
#sh     next=
#sh     for file in $queue; do
#sh         key=$(inode "$file")
#sh         case " $scanned " in *" $key "*) continue ;; esac
#sh         scanned="$scanned $key"
#sh         case $file in */*) from=${file%/*} ;; *) from=. ;; esac
#sh         for n in $(sed -n '/#[[:blank:]]*[Ii][Nn][Cc][Ll][Uu][Dd][Ee]/s/^[^"]*"\([A-Za-z0-9_+@/.-]*\)".*/\1/p' "$file"); do
#sh             case $n in ./* | ../* | /*) ;; .* | "") continue ;; esac
#sh             included "$n" "$from" || continue
#sh             case " $nested " in *" $f "*) ;; *) nested="$nested $f" ;; esac
#sh             next="$next $f"
#sh         done
#sh     done
#sh     queue=$next
#sh done
#sh echo "NESTED_HEADERS = \$(NESTED_HEADERS)$nested "
#sh echo "NOT_FILES = \$(NOT_FILES)$missing "

# Every object depends on each nested header: an edit of one remakes every
# object, more than needed but never less. A name that is no file is
# declared symbolic, which lets wmake go on.
$(OBJECTS): $(NESTED_HEADERS)
!ifneq NOT_FILES
$(NOT_FILES): .SYMBOLIC
!endif
