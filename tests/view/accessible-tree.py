#!/usr/bin/python3
"""Reads a running program's accessible objects through AT-SPI, as a screen reader does.

  accessible-tree.py PID dump [WINDOW]
      prints, as one JSON list, every object of the program whose process id is PID that is showing (only those of
      the top-level object named WINDOW, when given): its path of
      indexes from the application, its window (the name of its top-level object), name, role, description, states,
      the names of the labels it is labelled by, text (Text interface), value (Value interface) and action names.
  accessible-tree.py PID focus
      prints "listening", waits (up to 20 s) for the focus to move to an object of the program, and prints the
      objects of that object's window as dump does: the way a screen reader meets a pop-up, which is no child of
      the application in the tree.
  accessible-tree.py PID press NAME ROLE [ACTION]
      does ACTION (default: the object's first action) on the first showing object with that name and role, and
      prints {"done": true} or {"done": false, "why": ...}.

Exits 2 when the program never appears on the accessibility bus (within 20 s), 3 when pyatspi cannot be imported.
"""

import json
import sys
import time

try:
    import pyatspi
except ImportError as error:  # the test turns this into a skip
    print(json.dumps({"error": "pyatspi: %s" % error}))
    sys.exit(3)

MAX_DEPTH = 40
MAX_OBJECTS = 20000


def find_application(pid):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:  # an application that went away while we asked
                continue
        time.sleep(0.2)
    return None


def states_of(obj):
    names = []
    state_set = obj.getState()
    for state in state_set.getStates():
        names.append(pyatspi.stateToString(state))
    return names


def labels_of(obj):
    names = []
    for relation in obj.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names.extend(relation.getTarget(i).name or "" for i in range(relation.getNTargets()))
    return names


def describe(obj, path, window):
    entry = {
        "path": path,
        "window": window,
        "name": obj.name or "",
        "role": obj.getRoleName(),
        "description": obj.description or "",
        "states": states_of(obj),
        "labelledBy": labels_of(obj),
    }
    try:
        text = obj.queryText()
        entry["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    try:
        entry["value"] = obj.queryValue().currentValue
    except NotImplementedError:
        pass
    try:
        action = obj.queryAction()
        entry["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    return entry


def walk(app, tops=None, only=None):
    """Every showing object under the application (or under the given top-level objects, or under those named
    `only`), depth first, with its window's name."""
    stack = []
    if tops is None:
        tops = [app.getChildAtIndex(i) for i in range(app.childCount)]
    for i, top in enumerate(tops):
        if top is not None and (only is None or top.name == only):
            stack.append((top, [i], None))
    stack.reverse()
    count = 0
    while stack and count < MAX_OBJECTS:
        count += 1
        obj, path, window = stack.pop()
        try:
            states = obj.getState()
            if not states.contains(pyatspi.STATE_SHOWING):
                continue
            if window is None:
                window = obj.name or ""
            yield obj, path, window
            if len(path) >= MAX_DEPTH:
                continue
            children = []
            for i in range(obj.childCount):
                child = obj.getChildAtIndex(i)
                if child is not None:
                    children.append((child, path + [i], window))
            stack.extend(reversed(children))
        except Exception:  # an object that went away while we walked
            continue


def window_of(obj):
    """The top-level object above obj: the last one before the application."""
    top = obj
    while True:
        parent = top.parent
        if parent is None or parent.getRole() == pyatspi.ROLE_APPLICATION:
            return top
        top = parent


def follow_focus(app):
    pid = app.get_process_id()
    found = []

    def on_focus(event):
        try:
            if not event.detail1 or event.source.get_process_id() != pid:
                return
            found.extend(describe(obj, path, window) for obj, path, window in walk(app, [window_of(event.source)]))
        except Exception:
            return
        pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    from gi.repository import GLib
    GLib.timeout_add_seconds(20, give_up)
    print("listening", flush=True)
    pyatspi.Registry.start()
    print(json.dumps(found))
    return 0


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 1
    app = find_application(int(sys.argv[1]))
    if app is None:
        print(json.dumps({"error": "the program is not on the accessibility bus"}))
        return 2
    command = sys.argv[2]
    if command == "dump":
        only = sys.argv[3] if len(sys.argv) > 3 else None
        print(json.dumps([describe(obj, path, window) for obj, path, window in walk(app, only=only)]))
        return 0
    if command == "focus":
        return follow_focus(app)
    if command == "press" and len(sys.argv) >= 5:
        name, role = sys.argv[3], sys.argv[4]
        wanted = sys.argv[5] if len(sys.argv) > 5 else None
        for obj, _, _ in walk(app):
            if obj.name != name or obj.getRoleName() != role:
                continue
            try:
                action = obj.queryAction()
            except NotImplementedError:
                print(json.dumps({"done": False, "why": "no actions"}))
                return 0
            names = [action.getName(i) for i in range(action.nActions)]
            index = names.index(wanted) if wanted in names else (0 if wanted is None and names else -1)
            if index < 0:
                print(json.dumps({"done": False, "why": "actions are %s" % names}))
                return 0
            action.doAction(index)
            print(json.dumps({"done": True}))
            return 0
        print(json.dumps({"done": False, "why": "no showing %s named %s" % (role, name)}))
        return 0
    print(__doc__, file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
