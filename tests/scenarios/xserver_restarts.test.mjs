// VelkoNode closed and started again under openbox, as a person does it: a
// first run, with no place saved yet, minimized at once and closed, comes
// back where it first stood; direct-message windows the program
// was closed on before they came back open at the next start. The servers
// take their displays from the number VN_XSERVER_DISPLAY names. Screenshots
// go to Testing/xserver-shots.
import assert from 'node:assert/strict'
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { VELKONODE, guiSkipReason, guiWorldForSuite } from './lib/gui_world.mjs'
import { clickExit, closeByWindowManager, corner, mainLine, waitForExit, withGuiHome } from './lib/openbox_runs.mjs'
import { shot } from './lib/velkonode_gui.mjs'
import { startXServer, waitForWindow, waitUntil, windowGeometry, windowsNamed, xdotool } from './lib/xserver.mjs'

const CHAIN_TIMEOUT_MS = 30000

// An openbox configuration that minimizes VelkoNode's main window (and no
// dialog of it) as it maps it.
const ICONIC_MAIN_WINDOW = `<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="VelkoNode" type="normal"><iconic>yes</iconic></application>
  </applications>
</openbox_config>
`

// The "dm" lines of the window file: { peer, open } each.
function dmLines (home) {
  const text = existsSync(home.layoutFile) ? readFileSync(home.layoutFile, 'latin1') : ''
  return text.split('\n').filter(l => l.startsWith('dm ')).map(l => {
    const f = l.split(' ')
    return { peer: f[6] ?? '', open: f[5] === '1' }
  })
}

describe('VelkoNode started again under openbox', { skip: guiSkipReason(), timeout: 240000 }, () => {
  const world = guiWorldForSuite()

  const withGui = (name, body) => withGuiHome(world, { name }, body)

  // With no place saved, a window minimized (or maximized) before its first
  // move or resize had settled saved its client area's corner as the
  // frame's: the next start stood a border right and a title bar down. Here
  // the window manager minimizes VelkoNode's main window as it maps it, on a
  // server of its own.
  test('A first run minimized as it appears and closed comes back where it first stood', async () => {
    const x = await startXServer({ openboxConfig: ICONIC_MAIN_WINDOW })
    try {
      await withGuiHome({ ...world, x }, { name: 'restarts-first-run' }, async (home, start) => {
        assert.equal(mainLine(home), null, 'no place saved before the first run')
        let run = await start({ sidePage: false, shown: false })
        const first = corner(await windowGeometry(x, run.main))
        await clickExit(run)
        assert.equal(mainLine(home)?.state, 1, 'saved normal')

        run = await start({ sidePage: false, shown: false })
        await xdotool(x, 'windowmap', '--sync', run.main)
        await sleep(1500)
        const again = await windowGeometry(x, run.main)
        await shot(x, 'root', 'restarts-first-run-again')
        assert.deepEqual(corner(again), first, `saved ${JSON.stringify(mainLine(home))}`)
      })
    } finally {
      await x.stop()
    }
  })

  // The windows wait for their peers to be known as friends, which the node
  // tells once it runs. A copy of VelkoNode in a folder without VNS starts
  // no node: the windows wait while the program saves its window file (its
  // window settles) and is closed.
  test('Direct-message windows closed on before they came back open at the next start', () =>
    withGui('restarts-dm', async (home, start) => {
      const { x } = world
      const userinfo = path.dirname(home.layoutFile)
      writeFileSync(path.join(userinfo, 'contacts.txt'), 'vn-contacts-1\nF\tbob\t\nF\tcarol\t\n')
      writeFileSync(home.layoutFile, 'dm 200 150 450 400 1 bob\ndm 700 150 450 400 1 carol\n')
      const alone = path.join(home.root, 'no-node')
      mkdirSync(alone)
      copyFileSync(VELKONODE, path.join(alone, 'VelkoNode'))
      chmodSync(path.join(alone, 'VelkoNode'), 0o755)
      let run = await start({ sidePage: false, program: path.join(alone, 'VelkoNode') })
      await waitUntil('the window file saved', () => mainLine(home) !== null)
      await closeByWindowManager(x, run.main)
      await waitForExit(run)
      assert.deepEqual(dmLines(home), [{ peer: 'bob', open: true }, { peer: 'carol', open: true }],
        readFileSync(home.layoutFile, 'latin1'))

      run = await start()
      const bob = await waitForWindow(x, 'Direct message - @bob', CHAIN_TIMEOUT_MS)
      const carol = await waitForWindow(x, 'Direct message - @carol', CHAIN_TIMEOUT_MS)
      await sleep(800)
      await shot(x, 'root', 'restarts-dm-restored')
      const placed = [corner(await windowGeometry(x, bob)), corner(await windowGeometry(x, carol))]
      assert.ok(placed[0].x < placed[1].x, `bob left of carol: ${JSON.stringify(placed)}`)
    }))

  // No VelkoNode here: the servers themselves.
  test('The servers take the first free display from the one VN_XSERVER_DISPLAY names', async () => {
    const named = process.env.VN_XSERVER_DISPLAY
    // A number of this run's own when none is named.
    const base = named ? Number(named.replace(':', '')) : 700 + (process.pid % 200) * 20
    process.env.VN_XSERVER_DISPLAY = `:${base}`
    const servers = []
    try {
      servers.push(await startXServer({ width: 320, height: 240 }))
      servers.push(await startXServer({ width: 320, height: 240 }))
      const numbers = servers.map(s => Number(s.display.slice(1)))
      assert.ok(numbers[0] >= base && numbers[0] < base + 16, `${numbers[0]} from ${base}`)
      assert.ok(numbers[1] > numbers[0] && numbers[1] < base + 16, `${numbers[1]} after ${numbers[0]}`)
    } finally {
      for (const s of servers) await s.stop()
      if (named === undefined) delete process.env.VN_XSERVER_DISPLAY
      else process.env.VN_XSERVER_DISPLAY = named
    }
  })
})
