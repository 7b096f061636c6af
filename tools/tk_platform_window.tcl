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
#   {"event":"popup","field":"type","items":[{"text":"Limit","x":..,"y":..,"w":..,"h":..}]}
#                                                       a drop-down list shown, each item's
#                                                       place on the screen
#   {"event":"choice","field":"type","text":"Limit"}    an item of a drop-down list chosen
# "lock" tells whether Caps Lock was on for the key.
#
# A combo is a ttk::combobox of the items given, read-only: a click on it drops down its list,
# a window of its own that X11 shows unmanaged (override-redirect) over the window. With
# --nested the fields, buttons and combos lie inside two frames, one inside the other, as a
# platform lays out its panels. With --dialog the window opens a dialog of its own (transient
# for it) with the field "note", which takes the keyboard, once the window is on the screen.
#
# A second window, the ticket, can be opened by a key pressed in the first one, after a delay,
# as a platform opens an order ticket; it logs to a file of its own. It takes its title only
# once it is on the screen with the keyboard on its first field, so whoever finds it by title
# finds it ready.
#
# wish tk_platform_window.tcl -- --title T [--size WxH] [--pos X,Y] [--maximized] [--nested]
#      [--field name:x,y,w,h]... [--button name:x,y,w,h]... [--combo name=a|b:x,y,w,h]...
#      [--dialog TITLE] [--out FILE]
#      [--ticket-key KEYSYM --ticket-title T [--ticket-delay MS] [--ticket-size WxH]
#       [--ticket-pos X,Y] [--ticket-field ...]... [--ticket-button ...]... [--ticket-out FILE]]

package require Tk

array set opt {
  title "" size 400x300 pos "" maximized 0 nested 0 dialog "" out ""
  ticket-key "" ticket-title "" ticket-delay 0 ticket-size 400x300 ticket-pos "" ticket-out ""
}
set opt(field) {}
set opt(button) {}
set opt(combo) {}
set opt(ticket-field) {}
set opt(ticket-button) {}

set args $argv
if {[lindex $args 0] eq "--"} { set args [lrange $args 1 end] }
while {[llength $args] > 0} {
  set name [string range [lindex $args 0] 2 end]
  set args [lrange $args 1 end]
  if {$name in {maximized nested}} { set opt($name) 1; continue }
  if {![info exists opt($name)]} { puts stderr "unknown option --$name"; exit 2 }
  set value [lindex $args 0]
  set args [lrange $args 1 end]
  if {$name in {field button combo ticket-field ticket-button}} {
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

# Where a window's controls go: inside its frames when it has them.
proc child {top name} {
  set parent [expr {[info exists ::inner($top)] ? $::inner($top) : $top}]
  return [expr {$parent eq "." ? ".$name" : "$parent.$name"}]
}

proc addCombo {top spec} {
  lassign [namedRect $spec] nameAndItems x y w h
  set equals [string first = $nameAndItems]
  set name [string range $nameAndItems 0 [expr {$equals - 1}]]
  set items [split [string range $nameAndItems [expr {$equals + 1}] end] |]
  set c [child $top c_$name]
  ttk::combobox $c -state readonly -values $items \
      -postcommand [list after 100 [list listShown $top $name $c 0]]
  $c current 0
  place $c -x $x -y $y -width $w -height $h
  bind $c <<ComboboxSelected>> [list chosen $top $name $c]
}

proc chosen {top name c} {
  emit $top event [jsonText choice] field [jsonText $name] text [jsonText [$c get]]
}

# Where the items of the list dropped down are on the screen, once it is shown.
proc listShown {top name c tries} {
  set l [ttk::combobox::PopdownWindow $c].f.l
  if {![winfo ismapped $l] || [$l bbox 0] eq ""} {
    if {$tries < 50} { after 20 [list listShown $top $name $c [expr {$tries + 1}]] }
    return
  }
  set items {}
  for {set i 0} {$i < [$l size]} {incr i} {
    lassign [$l bbox $i] bx by bw bh
    lappend items "\{[jsonText text]:[jsonText [$l get $i]],[jsonText x]:[expr {[winfo rootx $l] + $bx}],[jsonText y]:[expr {[winfo rooty $l] + $by}],[jsonText w]:$bw,[jsonText h]:$bh\}"
  }
  emit $top event [jsonText popup] field [jsonText $name] items "\[[join $items ,]\]"
}

# A dialog of the window's own, transient for it, whose field takes the keyboard.
proc openDialog {} {
  toplevel .d
  wm title .d $::opt(dialog)
  wm transient .d .
  wm geometry .d 220x80
  set ::log(.d) $::log(.)
  set e [addField .d note:10,10,200,24]
  tkwait visibility .d
  raise .d
  focus -force $e
}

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

proc layOut {top size pos fields buttons {combos {}} {nested 0}} {
  lassign [split $size x] w h
  set geometry ${w}x${h}
  if {$pos ne ""} {
    lassign [split $pos ,] x y
    append geometry +$x+$y
  }
  wm geometry $top $geometry
  if {$nested} {
    set outer [child $top outer]
    frame $outer -borderwidth 0
    place $outer -x 0 -y 0 -relwidth 1 -relheight 1
    frame $outer.inner -borderwidth 0
    place $outer.inner -x 0 -y 0 -relwidth 1 -relheight 1
    set ::inner($top) $outer.inner
  }
  set first ""
  foreach f $fields {
    set e [addField $top $f]
    if {$first eq ""} { set first $e }
  }
  foreach b $buttons { addButton $top $b }
  foreach c $combos { addCombo $top $c }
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
layOut . $opt(size) $opt(pos) $opt(field) $opt(button) $opt(combo) $opt(nested)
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
if {$opt(dialog) ne ""} { after 200 openDialog }
