// VelkoNode on an X server with the scripted stand-in for VNS
// (tests/gui/fakes/fake_vns.sh) beside it in a folder of its own: the node's
// lines come from a transcript and from answers to the command lines it
// reads, every line it reads is kept, and with `files` it writes and reads
// channel files as VNS does. No fake network is needed.
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { GUI, START_TIMEOUT_MS, launchVelkoNode } from './velkonode_gui.mjs'
import { waitUntil } from './xserver.mjs'

const FAKE_VNS = fileURLToPath(new URL('../../gui/fakes/fake_vns.sh', import.meta.url))
const SEP = '\x1f'

// A tagged line as VNS prints it.
export const tagged = (tag, ...fields) => tag + fields.map(f => SEP + f).join('')

// The lines a node prints at start for alice in lobby, her wallet connected.
export const ALICE_IN_LOBBY = [
  tagged('[VN-PROFILE]', '', 'lobby', 'alice', '', '1'),
  tagged('[VN-BALANCE]', '100000')
]

// Starts VelkoNode with the stand-in and waits for its side page.
// transcript: lines printed first; replies: [command line, output line]
// pairs; language: the GUI language code. Gives the run of launchVelkoNode
// with folder (a scratch folder for the test), received() (the command lines
// the node read) and stop().
export async function startWithFakeNode (x, { transcript = ALICE_IN_LOBBY, replies = [], language = 'en', files = false } = {}) {
  const root = mkdtempSync(path.join(tmpdir(), 'vn-fake-node-'))
  const bin = path.join(root, 'bin')
  mkdirSync(bin)
  copyFileSync(GUI, path.join(bin, 'VelkoNode'))
  chmodSync(path.join(bin, 'VelkoNode'), 0o755)
  copyFileSync(FAKE_VNS, path.join(bin, 'VNS'))
  chmodSync(path.join(bin, 'VNS'), 0o755)
  const userinfo = path.join(root, 'localappdata', 'VelkoNode', 'userinfo')
  mkdirSync(userinfo, { recursive: true, mode: 0o700 })
  writeFileSync(path.join(userinfo, 'vn_ui.txt'),
    `theme=0\ndark=1\nsfx=0\nsfx_theme=0\nts=1\nfont=15\nlang=${language}\nlookup=1\nautopay=1\nspend_range=1\nspend_style=0\n`)
  writeFileSync(path.join(root, 'transcript'), transcript.map(l => l + '\n').join(''))
  writeFileSync(path.join(root, 'replies'), replies.map(([ask, answer]) => `${ask}\t${answer}\n`).join(''))
  const folder = path.join(root, 'scratch')
  mkdirSync(folder)
  const log = path.join(root, 'stdin.log')
  const home = { root, settings: path.join(root, 'settings.json') }
  writeFileSync(home.settings, '{}')
  let run
  try {
    run = await launchVelkoNode(x, home, {
      program: path.join(bin, 'VelkoNode'),
      env: {
        LANG: 'C',
        LANGUAGE: '',
        LC_ALL: '',
        FAKE_VNS_TRANSCRIPT: path.join(root, 'transcript'),
        FAKE_VNS_REPLIES: path.join(root, 'replies'),
        FAKE_VNS_STDIN_LOG: log,
        FAKE_VNS_FILES: files ? '1' : '0'
      }
    })
    await waitUntil('the side page', () => run.pages.evaluate('side.html',
      'document.readyState === "complete" && document.getElementById("ch")?.textContent === "lobby"'), START_TIMEOUT_MS)
  } catch (e) {
    await run?.end()
    rmSync(root, { recursive: true, force: true })
    throw e
  }
  run.folder = folder
  run.received = () => existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []
  run.stop = async () => {
    await run.end({ graceful: true })
    rmSync(root, { recursive: true, force: true })
  }
  return run
}
