// VelkoNode on an X server against the fake network, as the X-server
// scenarios start it: alice's funded wallet in a data folder of its own, the
// GUI settings file (theme 0, dark), the web engine's pages reachable over its
// debugging port; screenshots into Testing/xserver-shots beside the binaries.
import assert from 'node:assert/strict'
import { mkdirSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { PEOPLE } from './chat_world.mjs'
import { rootWithWallet } from './intake_world.mjs'
import { freePort } from './ports.mjs'
import { pageInspector, screenshot, waitForWindow } from './xserver.mjs'

export const BIN_DIR = process.env.VN_BIN_DIR ?? ''
export const GUI = path.join(BIN_DIR, 'VelkoNode')
const SHOTS = path.resolve(BIN_DIR, '..', 'Testing', 'xserver-shots')
export const START_TIMEOUT_MS = 40000

// Starts VelkoNode and waits for its main window; stop() ends it and removes
// its folder. language: the GUI language code; autopay: Auto Pay on;
// webEngine false: as root, the engine's sandbox flag is left out.
export async function startVelkoNode (x, fake, { language = 'en', autopay = true, webEngine = true } = {}) {
  const root = rootWithWallet('alice', PEOPLE.alice.words)
  const data = path.join(root, 'localappdata')
  const userinfo = path.join(data, 'VelkoNode', 'userinfo')
  mkdirSync(userinfo, { recursive: true, mode: 0o700 })
  writeFileSync(path.join(userinfo, 'vn_ui.txt'),
    `theme=0\ndark=1\nsfx=0\nsfx_theme=0\nts=1\nfont=15\nlang=${language}\nlookup=1\nautopay=${autopay ? 1 : 0}\nspend_range=1\nspend_style=0\n`)
  const settings = path.join(root, 'settings.json')
  writeFileSync(settings, JSON.stringify({ ...fake.settings, local_paymail: { port: 0 } }))
  const port = await freePort()
  const env = {
    LOCALAPPDATA: data,
    XDG_CONFIG_HOME: path.join(root, 'config'),
    XDG_DATA_HOME: path.join(root, 'xdg-data'),
    HOME: root,
    VN_SETTINGS_FILE: settings,
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ASAN_OPTIONS: 'detect_leaks=0'
  }
  if (process.getuid?.() === 0 && webEngine) env.QTWEBENGINE_CHROMIUM_FLAGS = '--no-sandbox --disable-gpu'
  let output = ''
  const child = x.spawn(GUI, [], { env, cwd: root, stdio: ['ignore', 'pipe', 'pipe'] })
  for (const stream of [child.stdout, child.stderr]) {
    stream.on('data', chunk => { output = (output + chunk).slice(-6000) })
  }
  const gui = { child, root, pages: pageInspector(port), output: () => output }
  gui.stop = async () => {
    await gui.pages.close()
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise(resolve => child.once('exit', resolve))
      child.kill('SIGTERM')
      const forced = setTimeout(() => child.kill('SIGKILL'), 5000)
      await ended
      clearTimeout(forced)
    }
    rmSync(root, { recursive: true, force: true })
  }
  try {
    gui.main = await waitForWindow(x, 'VelkoNode', START_TIMEOUT_MS)
  } catch (e) {
    await gui.stop()
    throw new Error(`${e.message}\n${output}`)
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
  mkdirSync(SHOTS, { recursive: true })
  const file = path.join(SHOTS, `${name}.png`)
  await screenshot(x, id, file)
  return file
}
