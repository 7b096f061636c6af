# A platform window of another toolkit (Tk, run with wish) for the X11 tests, the sibling of
# fixture_window: its title, size and the rectangles of its named fields and buttons come from
# the command line, and every event goes out as one JSON line of the same kinds:
#   {"event":"ready"}                                   the window and its fields are on the screen
#   {"event":"press","x":12,"y":0} / "release"          left button, client-area coordinates
#   {"event":"key","key":"F2","text":"","lock":false}   every key pressed, by its key symbol
#   {"event":"focus","field":"qty"}                     a field took the keyboard
#   {"event":"text","field":"qty","text":"9600,50"}     a field's text changed
#   {"event":"button","name":"buy"}                     a button was clicked
#   {"event":"state","state":"minimized"}               normal, minimized or maximized
#   {"event":"close"}                                   a close request (the window closes)
# "lock" tells whether Caps Lock was on for the key.
#
# A second window, the ticket, can be opened by a key pressed in the first one, after a delay,
# as a platform opens an order ticket; it logs to a file of its own. It takes its title only
# once it is on the screen with the keyboard on its first field, so whoever finds it by title
# finds it ready.
#
# wish tk_platform_window.tcl -- --title T [--size WxH] [--pos X,Y] [--maximized]
#      [--field name:x,y,w,h]... [--button name:x,y,w,h]... [--out FILE]
#      [--ticket-key KEYSYM --ticket-title T [--ticket-delay MS] [--ticket-size WxH]
#       [--ticket-pos X,Y] [--ticket-field ...]... [--ticket-button ...]... [--ticket-out FILE]]

package require Tk

array set opt {
  title "" size 400x300 pos "" maximized 0 out ""
  ticket-key "" ticket-title "" ticket-delay 0 ticket-size 400x300 ticket-pos "" ticket-out ""
}
set opt(field) {}
set opt(button) {}
set opt(ticket-field) {}
set opt(ticket-button) {}

set args $argv
if {[lindex $args 0] eq "--"} { set args [lrange $args 1 end] }
while {[llength $args] > 0} {
  set name [string range [lindex $args 0] 2 end]
  set args [lrange $args 1 end]
  if {$name eq "maximized"} { set opt(maximized) 1; continue }
  if {![info exists opt($name)]} { puts stderr "unknown option --$name"; exit 2 }
  set value [lindex $args 0]
  set args [lrange $args 1 end]
  if {$name in {field button ticket-field ticket-button}} {
    lappend opt($name) $value
  } else {
    set opt($name) $value
  }
}

proc jsonText {s} {
  set out ""
  foreach c [split $s ""] {
    scan $c %c code
    if {$c eq "\""} { append out "\\\"" } elseif {$c eq "\\"} { append out "\\\\" } elseif {
      $code < 0x20 || $code == 0x7f} { append out [format "\\u%04x" $code] } else { append out $c }
  }
  return "\"$out\""
}

# The log of each window, by its path name.
proc openLog {top path} {
  if {$path eq ""} { set ::log($top) stdout; return }
  set ::log($top) [open $path a]
  fconfigure $::log($top) -buffering line -encoding utf-8
}

# Writes one event: pairs of key and value, values given as JSON already.
proc emit {top args} {
  set parts {}
  foreach {key value} $args { lappend parts "[jsonText $key]:$value" }
  puts $::log($top) "\{[join $parts ,]\}"
  flush $::log($top)
}

proc namedRect {text} {
  set colon [string last : $text]
  set rect [split [string range $text [expr {$colon + 1}] end] ,]
  return [list [string range $text 0 [expr {$colon - 1}]] {*}$rect]
}

proc child {top name} { return [expr {$top eq "." ? ".$name" : "$top.$name"}] }

proc addField {top spec} {
  lassign [namedRect $spec] name x y w h
  set e [child $top f_$name]
  set ::text($e) ""
  entry $e -textvariable ::text($e)
  place $e -x $x -y $y -width $w -height $h
  trace add variable ::text($e) write [list fieldChanged $top $name $e]
  bind $e <FocusIn> [list emit $top event [jsonText focus] field [jsonText $name]]
  return $e
}

proc fieldChanged {top name e args} {
  emit $top event [jsonText text] field [jsonText $name] text [jsonText $::text($e)]
}

proc addButton {top spec} {
  lassign [namedRect $spec] name x y w h
  set b [child $top b_$name]
  # The field being typed into keeps the keyboard.
  button $b -text $name -takefocus 0 -command [list emit $top event [jsonText button] \
      name [jsonText $name]]
  place $b -x $x -y $y -width $w -height $h
}

proc stateName {top} {
  if {[wm state $top] eq "iconic"} { return minimized }
  if {[wm attributes $top -zoomed]} { return maximized }
  return normal
}

# The window manager's changes of state are seen by polling, as no event says them all.
proc watchState {top} {
  if {![winfo exists $top]} return
  set state [stateName $top]
  if {$state ne $::state($top)} {
    set ::state($top) $state
    emit $top event [jsonText state] state [jsonText $state]
  }
  after 20 [list watchState $top]
}

# Presses and keys, relative to the window's client area (its inside).
proc pointer {kind w rootX rootY} {
  set top [winfo toplevel $w]
  if {![info exists ::log($top)]} return
  emit $top event [jsonText $kind] x [expr {$rootX - [winfo rootx $top]}] \
      y [expr {$rootY - [winfo rooty $top]}]
}

proc key {w keysym text state} {
  set top [winfo toplevel $w]
  if {![info exists ::log($top)]} return
  emit $top event [jsonText key] key [jsonText $keysym] text [jsonText $text] \
      lock [expr {($state & 2) ? "true" : "false"}]
}

bind all <ButtonPress-1> {pointer press %W %X %Y}
bind all <ButtonRelease-1> {pointer release %W %X %Y}
bind all <KeyPress> {key %W %K %A %s}

proc layOut {top size pos fields buttons} {
  lassign [split $size x] w h
  set geometry ${w}x${h}
  if {$pos ne ""} {
    lassign [split $pos ,] x y
    append geometry +$x+$y
  }
  wm geometry $top $geometry
  set first ""
  foreach f $fields {
    set e [addField $top $f]
    if {$first eq ""} { set first $e }
  }
  foreach b $buttons { addButton $top $b }
  wm protocol $top WM_DELETE_WINDOW [list closeRequested $top]
  return $first
}

proc closeRequested {top} {
  emit $top event [jsonText close]
  if {$top eq "."} { exit 0 }
  destroy $top
}

proc ready {top} {
  set ::state($top) [stateName $top]
  emit $top event [jsonText ready]
  watchState $top
}

proc openTicket {} {
  if {[winfo exists .t]} return
  toplevel .t
  # No title yet: nobody finds it before it can take keys.
  wm title .t ""
  openLog .t $::opt(ticket-out)
  set first [layOut .t $::opt(ticket-size) $::opt(ticket-pos) $::opt(ticket-field) \
      $::opt(ticket-button)]
  tkwait visibility .t
  raise .t
  if {$first ne ""} {
    focus -force $first
    waitUntil {[focus] eq $first}
  }
  wm title .t $::opt(ticket-title)
  ready .t
}

# Lets events run until the condition holds, for two seconds at most.
proc waitUntil {condition} {
  for {set i 0} {$i < 100 && ![uplevel 1 [list expr $condition]]} {incr i} {
    after 20 {set ::tick 1}
    vwait ::tick
  }
}

openLog . $opt(out)
wm title . $opt(title)
layOut . $opt(size) $opt(pos) $opt(field) $opt(button)
if {$opt(ticket-key) ne ""} {
  bind . <KeyPress-$opt(ticket-key)> [list after $opt(ticket-delay) openTicket]
}
if {$opt(maximized)} { wm attributes . -zoomed 1 }
tkwait visibility .
if {$opt(maximized)} { waitUntil {[wm attributes . -zoomed]} }
# The fields and buttons are put in the window at idle time after it is mapped, so they can
# still be missing when it is first visible, and a click meant for a field would reach the
# window behind it. The window is ready once they are there and the server has them.
update
ready .
