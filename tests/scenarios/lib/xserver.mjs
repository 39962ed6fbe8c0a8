// A private X server for tests that drive VelkoNode the way a person does:
// Xvfb on a display it picks itself (-displayfd), or from the number
// VN_XSERVER_DISPLAY names upward, a window manager, input
// through the X server with xdotool, screenshots with ImageMagick's import,
// and a look into the web pages over the web engine's debugging port.
// Every wait has a time-out; stop() ends every process started here.
import { execFile, spawn } from 'node:child_process'
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { createRequire } from 'node:module'
import { setTimeout as sleep } from 'node:timers/promises'
import { waitUntil } from './wait.mjs'

export { waitUntil }

const require = createRequire(new URL('../../fakenet/package.json', import.meta.url))
const WebSocket = require('ws')

const STEP_TIMEOUT_MS = 20000
// Where a message box's text begins, below the top of its client area.
const BOX_FIRST_LINE = 20
// Longer than Qt's double-click interval (400 ms).
const DOUBLE_CLICK_MS = 600
// What the primary selection holds until a box's text is selected.
const SELECTION_MARKER = 'vn-no-box-text-selected-yet'

// The programs the tests need on PATH (scripts/install-deps installs them).
export const X_TOOLS = ['Xvfb', 'openbox', 'xdotool', 'xprop', 'import', 'convert', 'xclip']

// Runs a program to its end; gives its standard output, or throws with its
// standard error when it fails or outlives the time-out.
export function run (file, args, { env = process.env, timeoutMs = STEP_TIMEOUT_MS } = {}) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { env, timeout: timeoutMs, killSignal: 'SIGKILL', encoding: 'utf8' },
      (error, stdout, stderr) => {
        if (error) reject(new Error(`${file} ${args.join(' ')}: ${error.message} ${stderr}`))
        else resolve(stdout)
      })
  })
}

export function toolsMissing () {
  const path = (process.env.PATH ?? '').split(':')
  return X_TOOLS.filter(tool => !path.some(dir => existsSync(`${dir}/${tool}`)))
}

// The first display number VN_XSERVER_DISPLAY names (":N" or "N"), or null
// when it is unset or empty: Xvfb then picks a free one itself.
export function namedFirstDisplay (value = process.env.VN_XSERVER_DISPLAY) {
  if (value === undefined || value === '') return null
  const m = /^:?(\d{1,5})$/.exec(value.trim())
  if (!m) throw new Error(`VN_XSERVER_DISPLAY is not a display number: ${value}`)
  return Number(m[1])
}

// How many displays from the named one a server tries before it gives up:
// the scenario files of one run start their servers side by side.
const NAMED_DISPLAY_TRIES = 32

// One Xvfb on `display` (":N"), or on a display it picks when null. Gives
// { xvfb, display, taken }: taken when the named display was in use.
function startXvfb (display, width, height) {
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset']
  const xvfb = spawn('Xvfb', display ? [display, ...args] : args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] })
  let stderr = ''
  xvfb.stderr.on('data', chunk => { stderr = (stderr + chunk).slice(-2000) })
  return new Promise(resolve => {
    let text = ''
    const timer = setTimeout(() => {
      xvfb.kill('SIGKILL')
      resolve({ xvfb, error: `Xvfb gave no display: ${stderr}` })
    }, STEP_TIMEOUT_MS)
    xvfb.stdio[3].on('data', chunk => {
      text += chunk
      if (!text.includes('\n')) return
      clearTimeout(timer)
      resolve({ xvfb, display: `:${text.trim()}`, stderr: () => stderr })
    })
    xvfb.once('exit', code => {
      clearTimeout(timer)
      resolve({ xvfb, error: `Xvfb ended with ${code}: ${stderr}`, taken: /already active|already running|listening sockets/i.test(stderr) })
    })
  })
}

// Starts Xvfb on a free display and openbox on it. Gives { display, env, stop }.
// With VN_XSERVER_DISPLAY set, the display is the first free one from the
// number it names, so that runs given numbers far apart never share a server.
// The server never resets: by default it does when its last client leaves,
// and a client still in its connection set-up then is dropped. The first
// xdotool polls below come and go while openbox connects, and on a loaded
// machine openbox lost its connection that way ("Failed to open the
// display").
// openboxConfig: the text of an openbox configuration file (rc.xml) to run
// the window manager with, instead of its defaults.
export async function startXServer ({ width = 1600, height = 1000, openboxConfig = null } = {}) {
  const first = namedFirstDisplay()
  let started
  for (let n = 0; ; n++) {
    started = await startXvfb(first === null ? null : `:${first + n}`, width, height)
    if (!started.error) break
    if (first === null || !started.taken || n + 1 >= NAMED_DISPLAY_TRIES) throw new Error(started.error)
  }
  const { xvfb, display } = started
  const children = [xvfb]
  const killAll = () => { for (const c of children) if (c.exitCode === null) c.kill('SIGKILL') }
  process.once('exit', killAll)
  const stderr = started.stderr
  const env = { ...process.env, DISPLAY: display }
  delete env.WAYLAND_DISPLAY
  const wmArgs = ['--sm-disable']
  let configDir = null
  if (openboxConfig !== null) {
    configDir = mkdtempSync(path.join(tmpdir(), 'vn-openbox-'))
    writeFileSync(path.join(configDir, 'rc.xml'), openboxConfig)
    wmArgs.push('--config-file', path.join(configDir, 'rc.xml'))
  }
  const wm = spawn('openbox', wmArgs, { env, stdio: ['ignore', 'pipe', 'pipe'] })
  children.push(wm)
  // openbox writes its messages on both outputs; a failure shows them whole.
  let wmOutput = ''
  for (const stream of [wm.stdout, wm.stderr]) {
    stream.on('data', chunk => { wmOutput = (wmOutput + chunk).slice(-2000) })
  }
  const wmClosed = new Promise(resolve => wm.once('close', resolve))
  // openbox announces itself with the desktop count on the root window. A
  // server or window manager that does not come up is stopped here: the
  // caller gets no handle to stop it with, and it would keep the test alive.
  try {
    await waitUntil('the window manager', async () => {
      if (wm.exitCode !== null || wm.signalCode !== null) {
        await wmClosed
        throw new Error(`openbox ended (${wm.exitCode ?? wm.signalCode}): ${wmOutput}`)
      }
      return Number((await run('xdotool', ['get_num_desktops'], { env })).trim()) > 0
    })
  } catch (e) {
    process.off('exit', killAll)
    killAll()
    throw new Error(`${e.message}\nXvfb on ${display}: ${stderr()}\nopenbox: ${wmOutput}`)
  }
  return {
    display,
    env,
    spawn (file, args, options = {}) {
      const child = spawn(file, args, { ...options, env: { ...env, ...(options.env ?? {}) } })
      children.splice(children.length - 1, 0, child)
      return child
    },
    async stop () {
      process.off('exit', killAll)
      // Programs first, then the window manager, then the server.
      for (const child of [...children].reverse()) {
        if (child.exitCode !== null || child.signalCode !== null) continue
        const ended = new Promise(resolve => child.once('exit', resolve))
        child.kill('SIGTERM')
        const forced = setTimeout(() => child.kill('SIGKILL'), 3000)
        await ended
        clearTimeout(forced)
      }
      if (configDir) rmSync(configDir, { recursive: true, force: true })
    }
  }
}

// xdotool on the test's display.
export function xdotool (x, ...args) {
  return run('xdotool', args.map(String), { env: x.env })
}

// The ids of the visible windows whose title matches the pattern (anchored);
// with shown false, of the windows managed by the window manager whether
// shown or minimized.
export async function windowsNamed (x, title, { shown = true } = {}) {
  const args = shown ? ['search', '--onlyvisible', '--name', title] : ['search', '--name', title]
  const out = await run('xdotool', args, { env: x.env }).catch(() => '')
  const ids = out.split('\n').filter(Boolean)
  if (shown) return ids
  const managed = []
  for (const id of ids) {
    const state = await run('xprop', ['-id', id, 'WM_STATE'], { env: x.env }).catch(() => '')
    if (/window state: (Normal|Iconic)/.test(state)) managed.push(id)
  }
  return managed
}

// Waits for one visible (with shown false: managed) window with exactly this
// title; gives its id.
export async function waitForWindow (x, title, timeoutMs = STEP_TIMEOUT_MS, { shown = true } = {}) {
  const pattern = `^${title.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`
  return waitUntil(`a window titled "${title}"`, async () => (await windowsNamed(x, pattern, { shown }))[0], timeoutMs)
}

// The window's position and size on the screen: { x, y, width, height }.
export async function windowGeometry (x, id) {
  const out = await xdotool(x, 'getwindowgeometry', '--shell', id)
  const v = Object.fromEntries(out.trim().split('\n').map(l => l.split('=')))
  return { x: Number(v.X), y: Number(v.Y), width: Number(v.WIDTH), height: Number(v.HEIGHT) }
}

// A mouse click (button 1 left, 3 right) at a point inside a window, in the
// window's own coordinates: move, then press and release as separate X
// events, as a hand does.
export async function clickIn (x, id, point, button = 1) {
  const target = { x: Math.round(point.x), y: Math.round(point.y) }
  // A synchronous move waits until the pointer has moved (when it is already
  // there, until xdotool gives up seconds later): it comes from one pixel to
  // the left.
  await xdotool(x, 'mousemove', '--window', id, target.x - 1, target.y)
  await xdotool(x, 'mousemove', '--window', id, '--sync', target.x, target.y)
  await xdotool(x, 'click', button)
}

// A screenshot of one window (or 'root') as PNG into `file`.
export function screenshot (x, id, file) {
  return run('import', ['-window', id, file], { env: x.env })
}

// The colour of one pixel of a picture file, as "#RRGGBB".
export async function pixelAt (file, point) {
  const hex = await run('convert', [file, '-format', `%[hex:p{${point.x},${point.y}}]`, 'info:'])
  return `#${hex.trim().slice(0, 6).toUpperCase()}`
}

// How many pixels of a picture file are the colour ("#RRGGBB"), give or take
// `fuzz` percent (text is drawn with smoothed edges).
export async function countPixels (file, colour, fuzz = 6) {
  const out = await run('convert', [file, '-alpha', 'off', '-fuzz', `${fuzz}%`, '-fill', '#FF00FE',
    '-opaque', colour, '-fill', 'black', '+opaque', '#FF00FE', '-fill', 'white', '-opaque', '#FF00FE',
    '-format', '%[fx:round(mean*w*h)]', 'info:'])
  return Number(out.trim())
}

// The text of a Qt message box: a triple click on its first line selects
// the whole text (Qt's boxes let the mouse select it), which becomes the X
// server's primary selection. Blanks and line breaks are made single blanks.
export async function boxText (x, id) {
  const g = await windowGeometry(x, id)
  await xdotool(x, 'windowactivate', '--sync', id)
  // Clicks just before (the one that brought the box) would count with the
  // first of these and make it a double click, which selects one word.
  await sleep(DOUBLE_CLICK_MS)
  await xdotool(x, 'mousemove', '--window', id, Math.round(g.width / 2) - 1, BOX_FIRST_LINE)
  await xdotool(x, 'mousemove', '--window', id, '--sync', Math.round(g.width / 2), BOX_FIRST_LINE)
  // The selection still held by another window (the dialog's name box) would
  // be read if the clicks had not been taken yet: a marker owns it first, and
  // only a text other than the marker is the box's.
  await new Promise((resolve, reject) => {
    const owner = spawn('xclip', ['-selection', 'primary', '-i'], { env: x.env, stdio: ['pipe', 'ignore', 'ignore'] })
    owner.on('error', reject)
    owner.on('exit', resolve)
    owner.stdin.end(SELECTION_MARKER)
  })
  await xdotool(x, 'click', '--repeat', 3, '--delay', 60, 1)
  const text = await waitUntil('the box text selected', async () => {
    const got = await run('xclip', ['-o', '-selection', 'primary'], { env: x.env }).catch(() => null)
    return got && got !== SELECTION_MARKER ? got : null
  })
  return text.replace(/\s+/g, ' ').trim()
}

// The pages of the web engine, over its debugging port: evaluate(urlPart,
// expression) runs the expression in the page whose URL contains urlPart and
// gives its value. One connection per page, kept until close(); the engine
// answers slowly on a loaded machine, hence the long time-out.
export function pageInspector (port, { timeoutMs = 30000 } = {}) {
  const base = `http://127.0.0.1:${port}`
  const sessions = new Map()
  let nextId = 1

  async function connect (urlPart) {
    const list = await (await fetch(`${base}/json/list`, { signal: AbortSignal.timeout(timeoutMs) })).json()
    const page = list.find(t => t.type === 'page' && t.url.includes(urlPart))
    if (!page) throw new Error(`no page ${urlPart}`)
    const ws = new WebSocket(page.webSocketDebuggerUrl, { perMessageDeflate: false })
    const pending = new Map()
    ws.on('message', data => {
      const answer = JSON.parse(data.toString())
      const waiter = pending.get(answer.id)
      if (!waiter) return
      pending.delete(answer.id)
      waiter(answer)
    })
    const failAll = why => { for (const waiter of pending.values()) waiter({ error: { message: why } }) }
    ws.on('close', () => { sessions.delete(urlPart); failAll('connection closed') })
    await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no debugging connection to ${urlPart}`)), timeoutMs)
      ws.once('open', () => { clearTimeout(timer); resolve() })
      ws.once('error', e => { clearTimeout(timer); reject(e) })
    }).catch(e => { ws.terminate(); throw e })
    return { ws, pending }
  }

  async function session (urlPart) {
    if (!sessions.has(urlPart)) {
      const made = connect(urlPart)
      sessions.set(urlPart, made)
      made.catch(() => sessions.delete(urlPart))
    }
    return sessions.get(urlPart)
  }

  async function evaluate (urlPart, expression) {
    const { ws, pending } = await session(urlPart)
    const id = nextId++
    const answer = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => { pending.delete(id); reject(new Error(`no answer from ${urlPart}`)) }, timeoutMs)
      pending.set(id, a => { clearTimeout(timer); resolve(a) })
      ws.send(JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }))
    })
    if (answer.error) throw new Error(`${urlPart}: ${answer.error.message}`)
    if (answer.result?.exceptionDetails) throw new Error(`${urlPart}: ${answer.result.exceptionDetails.text}`)
    return answer.result?.result?.value
  }

  async function close () {
    for (const made of sessions.values()) (await made.catch(() => null))?.ws.terminate()
    sessions.clear()
  }
  return { evaluate, close }
}
