// VelkoNode on an X server against the fake network, as the X-server
// scenarios start it: alice's funded wallet in a data folder of its own, the
// GUI settings file (theme 0, dark), the web engine's pages reachable over its
// debugging port; screenshots into Testing/xserver-shots beside the binaries.
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { PEOPLE } from './chat_world.mjs'
import { SHOTS_DIR, VELKONODE } from './gui_world.mjs'
import { rootWithWallet } from './intake_world.mjs'
import { freePort } from './ports.mjs'
import { pageInspector, screenshot, waitForWindow, waitUntil } from './xserver.mjs'

export const GUI = VELKONODE
export const START_TIMEOUT_MS = 40000

// A data folder with alice's funded wallet and the GUI settings file, which
// may serve several runs: { root, settings, layoutFile }. language: the GUI
// language code; autopay: Auto Pay on.
export function newGuiHome (fake, { language = 'en', autopay = true } = {}) {
  const root = rootWithWallet('alice', PEOPLE.alice.words)
  const userinfo = path.join(root, 'localappdata', 'VelkoNode', 'userinfo')
  mkdirSync(userinfo, { recursive: true, mode: 0o700 })
  writeFileSync(path.join(userinfo, 'vn_ui.txt'),
    `theme=0\ndark=1\nsfx=0\nsfx_theme=0\nts=1\nfont=15\nlang=${language}\nlookup=1\nautopay=${autopay ? 1 : 0}\nspend_range=1\nspend_style=0\n`)
  const settings = path.join(root, 'settings.json')
  writeFileSync(settings, JSON.stringify({ ...fake.settings, local_paymail: { port: 0 } }))
  return { root, settings, layoutFile: path.join(userinfo, 'vn_dm_wnd.txt') }
}

// One run of VelkoNode in a home, waited for until its main window shows.
// env: more variables (a desktop locale); webEngine false: as root, the
// engine's sandbox flag is left out; program: another copy of VelkoNode (it
// starts the VNS of its own folder); shown false: the main window is waited
// for whether it shows or not (a window manager may minimize it at once).
// end({ graceful }) ends the run (SIGTERM first when graceful) and leaves the
// home.
export async function launchVelkoNode (x, home, { env: more = {}, webEngine = true, program = VELKONODE, shown = true } = {}) {
  const port = await freePort()
  const env = {
    LOCALAPPDATA: path.join(home.root, 'localappdata'),
    XDG_CONFIG_HOME: path.join(home.root, 'config'),
    XDG_DATA_HOME: path.join(home.root, 'xdg-data'),
    HOME: home.root,
    VN_SETTINGS_FILE: home.settings,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ASAN_OPTIONS: 'detect_leaks=0',
    ...more
  }
  if (process.getuid?.() === 0 && webEngine) env.QTWEBENGINE_CHROMIUM_FLAGS = '--no-sandbox --disable-gpu'
  let output = ''
  const child = x.spawn(program, [], { env, cwd: home.root, stdio: ['ignore', 'pipe', 'pipe'] })
  for (const stream of [child.stdout, child.stderr]) {
    stream.on('data', chunk => { output = (output + chunk).slice(-6000) })
  }
  const exited = new Promise(resolve => child.once('exit', resolve))
  const run = { child, exited, root: home.root, pages: pageInspector(port), output: () => output }
  run.end = async ({ graceful = false } = {}) => {
    await run.pages.close()
    if (child.exitCode === null && child.signalCode === null) {
      child.kill(graceful ? 'SIGTERM' : 'SIGKILL')
      const forced = setTimeout(() => child.kill('SIGKILL'), 5000)
      await exited
      clearTimeout(forced)
    }
  }
  try {
    run.main = await waitForWindow(x, 'VelkoNode', START_TIMEOUT_MS, { shown })
  } catch (e) {
    await run.end()
    throw new Error(`${e.message}\n${output}`)
  }
  return run
}

// Starts VelkoNode in a new home and waits for its main window; stop() ends
// it and removes its home. Options as newGuiHome and launchVelkoNode take them.
export async function startVelkoNode (x, fake, options = {}) {
  const home = newGuiHome(fake, options)
  let gui
  try {
    gui = await launchVelkoNode(x, home, options)
  } catch (e) {
    rmSync(home.root, { recursive: true, force: true })
    throw e
  }
  gui.stop = async () => {
    await gui.end({ graceful: true })
    rmSync(home.root, { recursive: true, force: true })
  }
  return gui
}

// The rectangle, in page coordinates, of the first element matching
// `selector` in the page whose URL contains `page`.
export async function elementRect (gui, page, selector) {
  const rect = await gui.pages.evaluate(page, `(() => { const e = document.querySelector(${JSON.stringify(selector)});
    if (!e) return null; const r = e.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height } })()`)
  assert.ok(rect, `${selector} in ${page}`)
  return rect
}

// A screenshot of a window (or 'root') under a name; gives the file.
export async function shot (x, id, name) {
  mkdirSync(SHOTS_DIR, { recursive: true })
  const file = path.join(SHOTS_DIR, `${name}.png`)
  await screenshot(x, id, file)
  return file
}

// The parent of every process, read from /proc: Map pid -> parent pid.
function processParents () {
  const parents = new Map()
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8')
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]))
    } catch {}
  }
  return parents
}

function commandLine (pid) {
  try { return readFileSync(`/proc/${pid}/cmdline`, 'utf8') } catch { return '' }
}

// The web engine's renderer processes of a run: under VelkoNode, the
// processes its zygote forked (they keep the zygote's command line).
export function pageRenderers (run) {
  const parents = processParents()
  const under = pid => {
    for (let p = parents.get(pid); p; p = parents.get(p)) if (p === run.child.pid) return true
    return false
  }
  const zygote = pid => commandLine(pid).includes('--type=zygote')
  return [...parents.keys()].filter(pid => under(pid) && zygote(pid) && zygote(parents.get(pid)))
}

// Kills the web engine's renderers of a run and waits until they are gone;
// `what` names the kill in a failure.
export async function killPageRenderers (run, what) {
  const renderers = pageRenderers(run)
  assert.ok(renderers.length > 0, `${what}: a renderer to kill`)
  for (const pid of renderers) process.kill(pid, 'SIGKILL')
  await waitUntil(`${what}: the killed renderers gone`, () =>
    !pageRenderers(run).some(pid => renderers.includes(pid)))
}
