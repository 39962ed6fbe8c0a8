// VelkoNode's list windows and Settings under a real X server, driven with
// the mouse and keyboard through the X server (xdotool) on the fake network:
// a light/dark switch with list windows open repaints their lists below the
// rows too, the pointer below a list's last row lights that row, Escape
// closes Settings from a chooser whose list is dropped and from the
// hidden-messages window, and the friend picker takes the first Enter with
// its list dropped. Screenshots go to Testing/xserver-shots.
import assert from 'node:assert/strict'
import { existsSync } from 'node:fs'
import { after, before, describe, test } from 'node:test'
import { setTimeout as sleep } from 'node:timers/promises'
import { startFakenet } from './lib/fakenet.mjs'
import { GUI, START_TIMEOUT_MS, elementRect, shot, startVelkoNode } from './lib/velkonode_gui.mjs'
import {
  clickIn, pixelAt, startXServer, toolsMissing, waitForWindow, waitUntil, windowsNamed, xdotool
} from './lib/xserver.mjs'

// The lists' background in theme 0, dark and light.
const LIST_BACKGROUND = { dark: '#080A08', light: '#C4C6C4' }
const ROW_HEIGHT = 54
// Where Contacts' friends list lies in its window (client coordinates).
const FRIENDS_LIST = { x: 16, y: 40 }
// Settings: the theme chooser and the button of the hidden-messages window.
const THEME_CHOOSER = { x: 16 + 130, y: 332 + 14 }
const VIEW_HIDDEN = { x: 16 + 130, y: 540 + 16 }
// Contacts' Add friend button, a prompt's input line, the direct-messages
// window's New button and the friend picker's chooser.
const ADD_FRIEND = { x: 118, y: 276 }
const PROMPT_INPUT = { x: 40, y: 56 }
const NEW_DM = { x: 193, y: 310 }
const PICKER_CHOOSER = { x: 160, y: 56 }

const missing = toolsMissing()
const skip = !existsSync(GUI) ? `no VelkoNode at ${GUI}`
  : missing.length ? `missing ${missing.join(', ')}` : false

// Clicks a side-page element of the main window (the side bar lies at the
// window's top left corner).
async function clickSide (x, gui, selector) {
  const rect = await elementRect(gui, 'side.html', selector)
  await clickIn(x, gui.main, { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 })
}

async function gone (x, id, what) {
  await waitUntil(what, async () => !(await windowsNamed(x, '.')).includes(id))
}

// Closes a window with the window manager's Alt+F4, as a person does.
async function closeWindow (x, id) {
  await xdotool(x, 'windowactivate', '--sync', id, 'key', '--clearmodifiers', 'alt+F4')
  await gone(x, id, `window ${id} to close`)
}

describe('VelkoNode list windows and Settings under an X server', { skip, timeout: 240000 }, () => {
  let x = null
  let fake = null
  let gui = null

  before(async () => {
    x = await startXServer()
    fake = await startFakenet()
    gui = await startVelkoNode(x, fake)
    await waitUntil('the side page', () => gui.pages.evaluate('side.html',
      'document.readyState === "complete" && !!document.querySelector("button[data-key]")'), START_TIMEOUT_MS)
  })

  after(async () => {
    await gui?.stop()
    await fake?.stop()
    await x?.stop()
  })

  // Theme 0 dark to light and back with Contacts open: the friends list is
  // drawn in the new list colour below its row, where the old colour stayed.
  test('a light/dark switch repaints an open list window below its rows', async () => {
    await clickSide(x, gui, 'button[data-key="contacts"]')
    const contacts = await waitForWindow(x, 'Contacts')
    const below = { x: FRIENDS_LIST.x + 20, y: FRIENDS_LIST.y + ROW_HEIGHT + 40 }
    try {
      await waitUntil('the dark list', async () =>
        await pixelAt(await shot(x, contacts, 'lists-contacts-dark'), below) === LIST_BACKGROUND.dark)
      for (const [brightness, colour] of [['light', LIST_BACKGROUND.light], ['dark', LIST_BACKGROUND.dark]]) {
        await clickSide(x, gui, '[data-id="209"]')
        await waitUntil(`the ${brightness} list below its rows`, async () =>
          await pixelAt(await shot(x, contacts, `lists-contacts-${brightness}`), below) === colour)
      }
    } finally {
      await closeWindow(x, contacts)
    }
  })

  // Contacts' friends list holds one row (a friend or the empty-list row):
  // the pointer below it lights that row with the hover pill; away from the
  // list the row is plain again.
  test('the pointer below the last row lights that row', async () => {
    await clickSide(x, gui, 'button[data-key="contacts"]')
    const contacts = await waitForWindow(x, 'Contacts')
    // In the first row's pill, above its text.
    const inRow = { x: FRIENDS_LIST.x + 100, y: FRIENDS_LIST.y + 8 }
    try {
      await sleep(1500)
      const plain = await pixelAt(await shot(x, contacts, 'lists-contacts-plain'), inRow)
      await xdotool(x, 'mousemove', '--window', contacts, '--sync', FRIENDS_LIST.x + 60,
        FRIENDS_LIST.y + 3 * ROW_HEIGHT)
      await waitUntil('the last row lit', async () =>
        await pixelAt(await shot(x, contacts, 'lists-contacts-hot'), inRow) !== plain)
      await xdotool(x, 'mousemove', '--window', contacts, '--sync', 4, 4)
      await waitUntil('the row plain again', async () =>
        await pixelAt(await shot(x, contacts, 'lists-contacts-left'), inRow) === plain)
    } finally {
      await closeWindow(x, contacts)
    }
  })

  // Two friends added through Contacts' prompt; then a new direct message:
  // the picker's list dropped, Down to the second friend and one Enter open
  // the conversation with that friend.
  test('the friend picker takes the first Enter with its list dropped', async () => {
    await clickSide(x, gui, 'button[data-key="contacts"]')
    const contacts = await waitForWindow(x, 'Contacts')
    try {
      for (const handle of ['bob', 'carol']) {
        await clickIn(x, contacts, ADD_FRIEND)
        const prompt = await waitForWindow(x, 'Add friend')
        await clickIn(x, prompt, PROMPT_INPUT)
        await xdotool(x, 'type', '--delay', 20, handle)
        await xdotool(x, 'key', 'Return')
        await gone(x, prompt, 'the Add friend prompt to close')
        await sleep(1500)
      }
      await shot(x, contacts, 'lists-contacts-friends')
    } finally {
      await closeWindow(x, contacts)
    }
    await clickSide(x, gui, 'button[data-key="dm"]')
    const dms = await waitForWindow(x, 'Direct messages')
    await clickIn(x, dms, NEW_DM)
    const picker = await waitForWindow(x, 'Direct message who?')
    try {
      await clickIn(x, picker, PICKER_CHOOSER)
      await sleep(700)
      await shot(x, 'root', 'lists-picker-dropped')
      await xdotool(x, 'key', 'Down')
      await xdotool(x, 'key', 'Return')
      const conversation = await waitForWindow(x, 'Direct message - @carol')
      await gone(x, picker, 'the picker to close on the first Enter')
      await shot(x, conversation, 'lists-dm-carol')
      await closeWindow(x, conversation)
    } finally {
      // A picker still open (the Enter only closed its list) would keep the
      // next windows from opening.
      if ((await windowsNamed(x, '.')).includes(picker)) await closeWindow(x, picker)
      await closeWindow(x, dms)
    }
  })

  // Escape with the theme chooser's list dropped, and Escape in the
  // hidden-messages window: each closes Settings at once (and the hidden
  // window with it), and VelkoNode goes on.
  test('Escape closes Settings from a dropped list and from the hidden-messages window', async () => {
    const cases = [
      ['dropped theme list', async settings => {
        await clickIn(x, settings, THEME_CHOOSER)
        await sleep(700)
        await shot(x, 'root', 'lists-settings-dropped')
        return settings
      }],
      ['hidden-messages window', async settings => {
        await clickIn(x, settings, VIEW_HIDDEN)
        const hidden = await waitForWindow(x, 'Hidden messages')
        await xdotool(x, 'windowactivate', '--sync', hidden)
        await shot(x, 'root', 'lists-settings-hidden')
        return hidden
      }]
    ]
    for (const [name, open] of cases) {
      await clickSide(x, gui, '[data-id="208"]')
      const settings = await waitForWindow(x, 'Settings')
      const focused = await open(settings)
      await xdotool(x, 'key', 'Escape')
      await gone(x, settings, `Settings to close from the ${name}`)
      await gone(x, focused, `the ${name} to go`)
      assert.ok(gui.child.exitCode === null && gui.child.signalCode === null, `VelkoNode still runs\n${gui.output()}`)
    }
  })
})
