// VelkoNode under openbox with the scripted stand-in for VNS, driven through
// the X server: a whisper from bob, opened as a thread with "Reply in thread"
// from its direct-message window's menu, is drawn in the thread window in
// the theme's whisper colour for others, not in its message colour; and a ban
// list the node could not look up brings a box that says the lookup failed
// and to try again, not that the user must admin the channel. Screenshots go
// to Testing/xserver-shots.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { ALICE_IN_LOBBY, startWithFakeNode, tagged } from './lib/fake_node_gui.mjs'
import { guiSkipReason } from './lib/gui_world.mjs'
import { elementRect, shot } from './lib/velkonode_gui.mjs'
import {
  clickIn, countPixels, boxText, startXServer, waitForWindow, waitUntil, windowGeometry,
  windowsNamed, xdotool
} from './lib/xserver.mjs'

// Theme 0, dark: the message and whisper colours of others' lines.
const OTHERS_MESSAGE = '#DCA848'
const OTHERS_WHISPER = '#50C88C'
const WHISPER_ID = 'ab'.repeat(32)
// The direct-messages list's first row, the direct-message window's page
// (its view host's corner) and the admin menu's "Banned handles" button.
const FIRST_DM_ROW = { x: 16 + 100, y: 36 + 27 }
const OPEN_DM_FROM_BOTTOM = { x: 72, y: 30 }
const DM_PAGE = { x: 12, y: 32 }
const BANNED_BUTTON = { x: 150, y: 200 + 16 }
// The context menu's first row, below its top margin.
const FIRST_MENU_ROW = 6 + 16

const now = Math.floor(Date.now() / 1000)
const transcript = [
  ...ALICE_IN_LOBBY,
  // A direct-message window is for friends.
  '[VN-CONTACTS-BEGIN]',
  tagged('[VN-CONTACT]', 'friend', 'bob'),
  '[VN-CONTACTS-END]',
  tagged('[VN-MSG]', WHISPER_ID, String(now - 60), 'Bob', '', 'whisper', 'bob', 'alice', 'lobby', 'psst, only for you')
]
// What VNS prints when the chain lookup of the ban history fails.
const replies = [
  ['list banned', 'Could not look up banned handles. Try again in a moment.'],
  ['list banned', '[VN-BANLIST-FAIL]']
]

describe('VelkoNode threads and ban lists under openbox', { skip: guiSkipReason(), timeout: 120000 }, () => {
  let x = null
  let run = null

  before(async () => {
    x = await startXServer()
    run = await startWithFakeNode(x, { transcript, replies })
  })

  after(async () => {
    await run?.stop()
    await x?.stop()
  })

  // Clicks a side-page button (by its data-key) and gives the new window.
  async function openFromSide (key) {
    const before = new Set(await windowsNamed(x, '.+'))
    const r = await elementRect(run, 'side.html', `button[data-key="${key}"]`)
    await clickIn(x, run.main, { x: r.x + r.width / 2, y: r.y + r.height / 2 })
    return waitUntil(`the window of ${key}`, async () => (await windowsNamed(x, '.+')).find(id => !before.has(id)))
  }

  // The window the action brings up (with a title, or any with untitled).
  async function newWindowAfter (what, action, untitled = false) {
    const names = untitled ? '.*' : '.+'
    const before = new Set(await windowsNamed(x, names))
    await action()
    return waitUntil(what, async () => (await windowsNamed(x, names)).find(id => !before.has(id)))
  }

  test('a whisper opened with "Reply in thread" wears the whisper colour in the thread window', async () => {
    const list = await openFromSide('dm')
    await sleep(300)
    await clickIn(x, list, FIRST_DM_ROW)
    const size = await windowGeometry(x, list)
    const dm = await newWindowAfter('the direct-message window', () =>
      clickIn(x, list, { x: OPEN_DM_FROM_BOTTOM.x, y: size.height - OPEN_DM_FROM_BOTTOM.y }))
    await waitUntil('the whisper on the direct-message page', () =>
      run.pages.evaluate('dm.html', `!!document.querySelector('[data-id="${WHISPER_ID}"]')`))
    const line = await elementRect(run, 'dm.html', `[data-id="${WHISPER_ID}"]`)
    const menu = await newWindowAfter('the message menu', () =>
      clickIn(x, dm, { x: DM_PAGE.x + line.x + 40, y: DM_PAGE.y + line.y + line.height / 2 }, 3), true)
    const box = await windowGeometry(x, menu)
    await clickIn(x, menu, { x: box.width / 2, y: FIRST_MENU_ROW })
    const thread = await waitForWindow(x, 'Thread')
    await waitUntil('the whisper on the thread page', () =>
      run.pages.evaluate('thread.html', `!!document.querySelector('[data-id="${WHISPER_ID}"]')`))
    await xdotool(x, 'windowactivate', '--sync', thread)
    await sleep(500)
    const file = await shot(x, thread, 'thread-whisper-colours')
    assert.deepEqual({
      whisperColour: await countPixels(file, OTHERS_WHISPER) > 20,
      messageColour: await countPixels(file, OTHERS_MESSAGE)
    }, { whisperColour: true, messageColour: 0 }, file)
  })

  test('a ban list the node could not look up brings a box that asks to try again', async () => {
    // The windows of the first test may cover the side bar.
    for (const id of await windowsNamed(x, '.+')) {
      if (id === run.main) continue
      await xdotool(x, 'windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4')
      await waitUntil(`window ${id} to close`, async () => !(await windowsNamed(x, '.+')).includes(id))
    }
    const admin = await openFromSide('admin')
    await sleep(300)
    // The banned-handles window opens and asks the node; the box over the
    // main window says what came of it.
    await clickIn(x, admin, BANNED_BUTTON)
    const box = await waitForWindow(x, 'Admin channels')
    await sleep(500)
    await shot(x, 'root', 'ban-list-lookup-failed')
    const text = await boxText(x, box)
    assert.ok(run.received().includes('list banned'), run.received().join('\n'))
    assert.equal(text, 'Could not look up banned handles. Try again in a moment.')
  })
})
