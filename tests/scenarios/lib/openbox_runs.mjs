// What the X-server scenarios do to VelkoNode's windows under openbox, as a
// person does: start it in a home and wait for its side page, click the side
// page's buttons, drag, maximize and close windows through the window
// manager, and read the window file VelkoNode keeps.
import assert from 'node:assert/strict'
import { existsSync, readFileSync, rmSync } from 'node:fs'
import { setTimeout as sleep } from 'node:timers/promises'
import { START_TIMEOUT_MS, launchVelkoNode, newGuiHome, shot } from './velkonode_gui.mjs'
import { clickIn, waitUntil, windowGeometry, windowsNamed, xdotool } from './xserver.mjs'

// An English desktop (the C locale).
export const ENGLISH_DESKTOP = { LANG: 'C', LANGUAGE: '', LC_ALL: '' }

// One run of VelkoNode in a home, on an English desktop, waited for until its
// side page is ready (with sidePage false, until its main window shows);
// program and shown as launchVelkoNode takes them. kill() ends it at once.
export async function launch (x, home, { sidePage = true, program, shown } = {}) {
  const run = await launchVelkoNode(x, home, { env: ENGLISH_DESKTOP, program, shown })
  run.kill = () => run.end()
  if (!sidePage) return run
  try {
    await waitUntil('the side page', () => run.pages.evaluate('side.html',
      'document.readyState === "complete" && !!document.querySelector("button[data-key]")'), START_TIMEOUT_MS)
  } catch (e) {
    await run.kill()
    throw new Error(`${e.message}\n${run.output()}`)
  }
  return run
}

// Clicks a button of the side page (by its data-key) and gives the window it
// opens, found by a pattern of its title: with VelkoNode on a desktop in the
// C locale, xdotool does not match the "ä" of "Kanäle".
export async function clickSide (x, run, key, titlePattern) {
  const r = await run.pages.evaluate('side.html', `(() => {
    const e = document.querySelector('button[data-key="${key}"]'); if (!e) return null
    const r = e.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 } })()`)
  assert.ok(r, `side button ${key}`)
  await clickIn(x, run.main, r)
  return waitUntil(`a window titled ${titlePattern}`, async () => (await windowsNamed(x, titlePattern))[0])
}

// The window manager's close request (Alt+F4), again while the window stays.
export async function closeByWindowManager (x, id) {
  let asked = 0
  await waitUntil(`window ${id} to close`, async () => {
    if (!(await windowsNamed(x, '.')).includes(id)) return true
    if (Date.now() - asked > 8000) {
      asked = Date.now()
      await xdotool(x, 'windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4')
    }
    return false
  })
}

// Drags a window with Alt and the left button held (openbox moves a window
// so from anywhere inside it), in small steps as a hand does.
export async function dragWindow (x, id, by) {
  const g = await windowGeometry(x, id)
  await xdotool(x, 'mousemove', '--window', id, Math.round(g.width / 2), Math.round(g.height / 2))
  await xdotool(x, 'keydown', 'alt', 'mousedown', 1)
  const steps = 6
  for (let i = 0; i < steps; i++) {
    await xdotool(x, 'mousemove_relative', '--', Math.round(by.x / steps), Math.round(by.y / steps))
    await sleep(50)
  }
  await xdotool(x, 'mouseup', 1, 'keyup', 'alt')
}

// The "contacts" line of the layout file, once the file has been written.
export function contactsLine (home) {
  const text = existsSync(home.layoutFile) ? readFileSync(home.layoutFile, 'latin1') : ''
  return text.split('\n').find(l => l.startsWith('contacts ')) ?? ''
}

export const sameCorner = (a, b) => a.x === b.x && a.y === b.y
export const corner = g => ({ x: g.x, y: g.y })

// The "main" line of the layout file: the frame's corner, the size and the
// show state (3 maximized, 1 normal); null until it is written.
export function mainLine (home) {
  const text = existsSync(home.layoutFile) ? readFileSync(home.layoutFile, 'latin1') : ''
  const line = text.split('\n').find(l => l.startsWith('main '))
  if (!line) return null
  const [x, y, width, height, state] = line.split(' ').slice(1).map(Number)
  return { x, y, width, height, state }
}

// A double click on the window's title bar, openbox's maximize toggle: the
// title bar lies just above the client area, whose corner the pointer finds
// (xdotool's window geometry counts the frame's offset twice).
export async function doubleClickTitle (x, id) {
  await xdotool(x, 'mousemove', '--window', id, 300, 0)
  const at = Object.fromEntries((await xdotool(x, 'getmouselocation', '--shell'))
    .trim().split('\n').map(l => l.split('=')))
  await xdotool(x, 'mousemove', '--sync', Number(at.X), Number(at.Y) - 8)
  await xdotool(x, 'click', '--repeat', 2, '--delay', 80, 1)
}

// Waits until the window is maximized on the screen (it spans the screen's
// width) or, with false, until it is not.
export function waitForMaximized (x, id, screenWidth, maximized = true) {
  return waitUntil(`the main window ${maximized ? '' : 'un'}maximized`, async () =>
    ((await windowGeometry(x, id)).width >= screenWidth) === maximized)
}

// Waits for the run to end; the layout file then holds its last capture.
export function waitForExit (run) {
  return waitUntil('VelkoNode to end', () => run.child.exitCode !== null || run.child.signalCode !== null)
}


// Runs body(home, start, x) for a new home of the world's fake network (in
// `language`), where start(options) starts VelkoNode there as launch does; a
// failure keeps a screenshot under `name`, and every run is ended and the
// home removed.
export async function withGuiHome (world, { name, language = 'en' }, body) {
  const { x, fake } = world
  const home = newGuiHome(fake, { language })
  const runs = []
  const start = async options => { runs.push(await launch(x, home, options)); return runs.at(-1) }
  try {
    await body(home, start, x)
  } catch (e) {
    await shot(x, 'root', `${name}-failure`).catch(() => {})
    throw new Error(`${e.message}\n${runs.at(-1)?.output() ?? ''}`)
  } finally {
    for (const run of runs) await run.kill()
    rmSync(home.root, { recursive: true, force: true })
  }
}

// Ends a run by the side page's EXIT (a minimized window takes no click).
// The click comes after the answer: clicked within the evaluation, the
// program could close, and its debugging connection with it, before the
// answer was sent ("side.html: connection closed").
export async function clickExit (run) {
  await waitUntil('the side page\'s EXIT', () => run.pages.evaluate('side.html',
    '!!document.querySelector(\'button[data-key="exit"]\')'), START_TIMEOUT_MS)
  await run.pages.evaluate('side.html',
    'setTimeout(() => document.querySelector(\'button[data-key="exit"]\').click(), 0); 1')
  await waitForExit(run)
}
