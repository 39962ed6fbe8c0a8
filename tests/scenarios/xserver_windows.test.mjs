// VelkoNode's windows under a real X server with openbox, on the fake network,
// moved and clicked through the X server as a person does: a tool window
// dragged away, closed and reopened three times comes back where it was put
// and keeps that place in its file; closed with the program and started
// again, it comes back at that place above the main window. The main window
// exited maximized (again after a start maximized), then minimized, comes
// back each time where it was put.
// Its web engine's renderer killed again and again, the side bar comes back
// each time with its state and answers a click. With German
// chosen on an English desktop, the channel file window's warning comes up
// over that window, and Qt's own file dialog speaks German. Screenshots go to
// Testing/xserver-shots.
import assert from 'node:assert/strict'
import { describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { guiSkipReason, guiWorldForSuite } from './lib/gui_world.mjs'
import {
  clickExit, clickSide, closeByWindowManager, contactsLine, corner, doubleClickTitle, dragWindow, mainLine,
  sameCorner, waitForExit, waitForMaximized, withGuiHome
} from './lib/openbox_runs.mjs'
import { killPageRenderers, shot } from './lib/velkonode_gui.mjs'
import {
  clickIn, pixelAt, waitForWindow,
  waitUntil, windowGeometry, windowsNamed, xdotool
} from './lib/xserver.mjs'

// A tool window's background in the dark theme.
const TOOL_BACKGROUND = '#161816'
const CHAIN_TIMEOUT_MS = 30000

describe('VelkoNode windows under openbox', { skip: guiSkipReason(), timeout: 300000 }, () => {
  const world = guiWorldForSuite()

  // Opens the contacts window and drags it away from where it opens, over
  // the middle of the chat; gives its id, its place and the saved line.
  async function putContacts (x, run, home) {
    const contacts = await clickSide(x, run, 'contacts', '^Contacts$')
    const opened = await waitUntil('the opened window in the file', () => contactsLine(home))
    await dragWindow(x, contacts, { x: -420, y: 180 })
    await waitUntil('the move in the file', () => contactsLine(home) !== opened)
    await sleep(800)
    return { contacts, placed: await windowGeometry(x, contacts), saved: contactsLine(home).replace(/ [01]$/, '') }
  }

  const withGui = (language, name, body) => withGuiHome(world, { language, name }, body)

  test('A tool window moved, closed and reopened three times comes back where it was put', () =>
    withGui('en', 'windows-reopen', async (home, start, x) => {
      const run = await start()
      let { contacts, placed, saved } = await putContacts(x, run, home)
      await shot(x, 'root', 'windows-contacts-put')
      for (let round = 1; round <= 3; round++) {
        await closeByWindowManager(x, contacts)
        await waitUntil('the closed window in the file', () => contactsLine(home).endsWith(' 0'))
        contacts = await clickSide(x, run, 'contacts', '^Contacts$')
        await sleep(800)
        const again = await windowGeometry(x, contacts)
        assert.ok(sameCorner(again, placed),
          `round ${round}: reopened at ${JSON.stringify(again)}, put at ${JSON.stringify(placed)}`)
        assert.equal(contactsLine(home).replace(/ [01]$/, ''), saved, `round ${round}: the saved place`)
      }
      await shot(x, 'root', 'windows-contacts-reopened')
    }))

  // Each exit maximized or minimized used to save the client area's corner
  // as the frame's, and the next start put the frame there: the window
  // crept down and right by the frame's title bar and border.
  test('Exited maximized (twice), then minimized, the main window comes back each time where it was put', () =>
    withGui('en', 'windows-main-place', async (home, start, x) => {
      const screenWidth = Number((await xdotool(x, 'getdisplaygeometry')).split(' ')[0])
      let run = await start()
      const before = mainLine(home)
      await dragWindow(x, run.main, { x: 90, y: 60 })
      await waitUntil('the move in the file', () => {
        const line = mainLine(home)
        return line && line.state === 1 && !sameCorner(line, before ?? { x: -1, y: -1 })
      })
      await sleep(800)
      const placed = await windowGeometry(x, run.main)
      const saved = mainLine(home)
      await shot(x, 'root', 'windows-main-put')

      // Maximized with the title bar's double click, closed while maximized.
      await doubleClickTitle(x, run.main)
      await waitForMaximized(x, run.main, screenWidth)
      await waitUntil('the maximized state in the file', () => mainLine(home)?.state === 3)
      await closeByWindowManager(x, run.main)
      await waitForExit(run)
      const afterMaximized = mainLine(home)

      // Started again it comes up maximized; closed so, never restored, it
      // keeps the place it was started with.
      run = await start()
      await waitForMaximized(x, run.main, screenWidth)
      await sleep(800)
      await closeByWindowManager(x, run.main)
      await waitForExit(run)
      const afterTwice = mainLine(home)

      // Started again it comes up maximized; restored, it stands where it was.
      run = await start()
      await waitForMaximized(x, run.main, screenWidth)
      await shot(x, 'root', 'windows-main-maximized-restart')
      await doubleClickTitle(x, run.main)
      await waitForMaximized(x, run.main, screenWidth, false)
      await sleep(800)
      const restored = await windowGeometry(x, run.main)
      await shot(x, 'root', 'windows-main-restored')

      // Minimized and closed while minimized, by the side bar's EXIT (the
      // window cannot be clicked while minimized).
      await xdotool(x, 'windowminimize', '--sync', run.main)
      await waitUntil('the main window minimized', async () =>
        !(await windowsNamed(x, '^VelkoNode$')).includes(run.main))
      await clickExit(run)
      const afterMinimized = mainLine(home)
      run = await start()
      await sleep(1500)
      const again = await windowGeometry(x, run.main)
      await shot(x, 'root', 'windows-main-minimized-restart')

      assert.deepEqual({
        savedMaximized: corner(afterMaximized),
        savedMaximizedTwice: corner(afterTwice),
        restored: corner(restored),
        savedMinimized: corner(afterMinimized),
        again: corner(again)
      }, {
        savedMaximized: corner(saved),
        savedMaximizedTwice: corner(saved),
        restored: corner(placed),
        savedMinimized: corner(saved),
        again: corner(placed)
      })
      assert.deepEqual([afterMaximized.state, afterTwice.state, afterMinimized.state], [3, 3, 1])
    }))

  // After a renderer's death the side page is loaded again; a page that
  // came back without its bridge (no chrome.webview) showed no state and
  // answered no click while the native side bar stayed hidden.
  test('Its renderer killed eight times, the side bar comes back after each with its state and its buttons', () =>
    withGui('en', 'windows-renderer-kills', async (home, start, x) => {
      const run = await start()
      const bridgedState = `(() => {
        const bridged = !!(window.chrome && window.chrome.webview) && typeof window.__vnDeliver === 'function'
        const bal = document.getElementById('bal')?.textContent ?? ''
        const ch = document.getElementById('ch')?.textContent ?? ''
        return bridged && bal.endsWith(' BSV') && ch !== '' && { bal, ch }
      })()`
      for (let kill = 1; kill <= 8; kill++) {
        await killPageRenderers(run, `kill ${kill}`)
        const state = await waitUntil(`kill ${kill}: the side page back with its bridge and state`,
          () => run.pages.evaluate('side.html', bridgedState), CHAIN_TIMEOUT_MS)
        assert.deepEqual(state, { bal: '0.00200000 BSV', ch: '(no channel)' }, `kill ${kill}`)
        // A click through the X server where CONTACTS is opens its window.
        const contacts = await clickSide(x, run, 'contacts', '^Contacts$')
        if (kill === 1 || kill === 8) await shot(x, 'root', `windows-renderer-kill-${kill}`)
        await closeByWindowManager(x, contacts)
      }
    }))

  test('Closed with a tool window open and started again, VelkoNode shows it where it was, above the main window', () =>
    withGui('en', 'windows-restart', async (home, start, x) => {
      let run = await start()
      const { placed } = await putContacts(x, run, home)
      await closeByWindowManager(x, run.main)
      await waitUntil('VelkoNode to end', () => run.child.exitCode !== null || run.child.signalCode !== null)
      assert.ok(contactsLine(home).endsWith(' 1'), `kept open: ${contactsLine(home)}`)
      run = await start()
      const contacts = await waitForWindow(x, 'Contacts')
      await sleep(1500)
      const restarted = await windowGeometry(x, contacts)
      // Above the main window: the screen shows the tool window's own
      // background between its two lists, not the chat beneath.
      const screen = await shot(x, 'root', 'windows-contacts-restarted')
      const between = { x: restarted.x + Math.round(restarted.width / 2), y: restarted.y + 150 }
      assert.deepEqual({ corner: { x: restarted.x, y: restarted.y }, between: await pixelAt(screen, between) },
        { corner: { x: placed.x, y: placed.y }, between: TOOL_BACKGROUND })
    }))

  test('German chosen on an English desktop: the channel file warning over its window, Qt in German', () =>
    withGui('de', 'windows-de', async (home, start, x) => {
      const run = await start()
      // Join a channel: the channel file needs one.
      let channels = await clickSide(x, run, 'channels', '^Kan.*le$')
      const menu = await windowGeometry(x, channels)
      await clickIn(x, channels, { x: menu.width / 2, y: 16 + 18 })
      const prompt = await waitForWindow(x, 'Kanal beitreten')
      await clickIn(x, prompt, { x: 40, y: 75 })
      await xdotool(x, 'type', '--delay', 20, 'lobby')
      await xdotool(x, 'key', 'Return')
      await waitUntil('the side page to show the channel', () =>
        run.pages.evaluate('side.html', 'document.getElementById("ch").textContent === "lobby"'), CHAIN_TIMEOUT_MS)
      for (const id of await windowsNamed(x, '^Kan.*le$')) await closeByWindowManager(x, id)

      // Channel file -> Download: the warning belongs to the channel file
      // window, the window that asked, and comes up centred on it.
      channels = await clickSide(x, run, 'channels', '^Kan.*le$')
      await clickIn(x, channels, { x: menu.width / 2, y: 154 + 18 })
      const snapshot = await waitForWindow(x, 'Kanaldatei')
      const before = new Set(await windowsNamed(x, '.*'))
      await clickIn(x, snapshot, { x: 16 + 125, y: 92 + 16 })
      const warning = await waitUntil('the warning', async () =>
        (await windowsNamed(x, '^Kanaldatei$')).find(id => !before.has(id)))
      await sleep(500)
      await shot(x, 'root', 'windows-de-snapshot-warning')
      const centre = async id => {
        const g = await windowGeometry(x, id)
        return { x: g.x + g.width / 2, y: g.y + g.height / 2 }
      }
      const [owner, box] = [await centre(snapshot), await centre(warning)]
      const centred = Math.abs(box.x - owner.x) < 40 && Math.abs(box.y - owner.y) < 40

      // OK: Qt's own save dialog, whose title is Qt's text.
      before.add(warning)
      await xdotool(x, 'windowactivate', '--sync', warning, 'key', 'Return')
      const dialog = await waitUntil('the save dialog', async () =>
        (await windowsNamed(x, '.+')).find(id => !before.has(id)))
      await sleep(800)
      await shot(x, 'root', 'windows-de-save-dialog')
      const title = (await xdotool(x, 'getwindowname', dialog)).trim()
      await xdotool(x, 'windowactivate', '--sync', dialog, 'key', 'Escape')
      assert.deepEqual({ centred, title }, { centred: true, title: 'Speichern unter' },
        `warning centre ${JSON.stringify(box)}, channel file window centre ${JSON.stringify(owner)}`)
    }))
})
