// Memory: sixteen cards, eight pairs of shapes. Arrows move the frame, Space turns a card over;
// a pair found is worth 100 points, a miss costs 10. Drawn with the vector API, no assets.
import flash.display.Graphics;
import flash.display.Shape;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;
import flash.ui.Keyboard;

enum State {
	Title;
	Playing;
	Done;
}

class Main extends Sprite {
	static inline var W = 480;
	static inline var TOP = 40; // the score bar
	static inline var COLS = 4;
	static inline var ROWS = 4;
	static inline var CARD_W = 90;
	static inline var CARD_H = 66;
	static inline var GAP_X = 12;
	static inline var GAP_Y = 10;
	static inline var GRID_X = 42;
	static inline var GRID_Y = 53;
	static inline var SHOW_MISS_MS = 900; // how long a wrong pair stays face up

	static var SHAPE_COLOURS = [0xE63946, 0xF4A261, 0xE9C46A, 0x2A9D8F, 0x457B9D, 0x9B5DE5, 0xF15BB5, 0x00BBF9];

	var table = new Shape();
	var scoreText:TextField;
	var messageText:TextField;

	var state = Title;
	var cards:Array<Int> = []; // the shape on each card, row by row
	var faceUp:Array<Bool> = [];
	var matched:Array<Bool> = [];
	var open:Array<Int> = []; // the cards turned over this move, at most two
	var hideAt = 0; // when a missed pair turns back; 0 while none waits
	var cursor = 0;
	var pairs = 0;
	var moves = 0;
	var score = 0;

	static function main() {
		flash.Lib.current.addChild(new Main());
	}

	function new() {
		super();
		addChild(table);
		scoreText = makeText(16, 0xFFFFFF);
		scoreText.x = 12;
		scoreText.y = 9;
		messageText = makeText(20, 0xFFE66D);
		addChild(scoreText);
		addChild(messageText);

		deal();
		showMessage("MEMORY\n\nFind the eight pairs.\nArrow keys move the frame, Space turns a card.\n\nBest score: " + BestScore.load() + "\n\nPress Space to start");
		if (stage != null)
			onStage(null);
		else
			addEventListener(Event.ADDED_TO_STAGE, onStage);
	}

	function onStage(_:Event) {
		removeEventListener(Event.ADDED_TO_STAGE, onStage);
		stage.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
		stage.addEventListener(Event.ENTER_FRAME, onFrame);
		stage.focus = stage;
		announceStart("memory");
	}

	// Lets an automated test see that the movie really runs; a host without the hook is fine.
	static function announceStart(game:String) {
		try {
			if (flash.external.ExternalInterface.available)
				flash.external.ExternalInterface.call("keloMovieStarted", game);
		} catch (e:Dynamic) {}
	}

	function makeText(size:Int, colour:Int):TextField {
		var t = new TextField();
		t.defaultTextFormat = new TextFormat("_sans", size, colour, true, null, null, null, null, TextFormatAlign.CENTER);
		t.autoSize = TextFieldAutoSize.LEFT;
		t.selectable = false;
		t.mouseEnabled = false;
		return t;
	}

	function showMessage(text:String) {
		messageText.text = text;
		messageText.visible = text != "";
		messageText.x = (W - messageText.width) / 2;
		messageText.y = 200 - messageText.height / 2;
		draw();
	}

	function deal() {
		cards = [for (i in 0...COLS * ROWS) Std.int(i / 2)];
		// Fisher-Yates, so every order is equally likely.
		var i = cards.length - 1;
		while (i > 0) {
			var j = Std.random(i + 1);
			var t = cards[i];
			cards[i] = cards[j];
			cards[j] = t;
			i--;
		}
		faceUp = [for (i in 0...cards.length) false];
		matched = [for (i in 0...cards.length) false];
		open = [];
		hideAt = 0;
		cursor = 0;
		pairs = 0;
		moves = 0;
		score = 0;
		updateScore();
	}

	function onKey(e:KeyboardEvent) {
		var code = e.keyCode;
		var confirm = code == Keyboard.SPACE || code == Keyboard.ENTER;
		if (state != Playing) {
			if (confirm) {
				if (state == Done)
					deal();
				state = Playing;
				showMessage("");
			}
			return;
		}
		switch (code) {
			case Keyboard.LEFT: cursor = cursor % COLS == 0 ? cursor + COLS - 1 : cursor - 1;
			case Keyboard.RIGHT: cursor = cursor % COLS == COLS - 1 ? cursor - COLS + 1 : cursor + 1;
			case Keyboard.UP: cursor = (cursor + cards.length - COLS) % cards.length;
			case Keyboard.DOWN: cursor = (cursor + COLS) % cards.length;
			default:
				if (confirm)
					turn(cursor);
		}
		draw();
	}

	function turn(index:Int) {
		// A player who already saw the missed pair need not wait for it to turn back.
		if (hideAt != 0)
			hideMissed();
		if (faceUp[index])
			return;
		faceUp[index] = true;
		open.push(index);
		if (open.length < 2)
			return;
		moves++;
		var a = open[0];
		var b = open[1];
		if (cards[a] == cards[b]) {
			matched[a] = matched[b] = true;
			open = [];
			pairs++;
			score += 100;
			if (pairs == cards.length / 2) {
				state = Done;
				updateScore();
				showMessage("ALL PAIRS FOUND!\n\nScore: " + score + " in " + moves + " moves     Best: " + BestScore.offer(score) + "\n\nPress Space to play again");
				return;
			}
		} else {
			score = Std.int(Math.max(0, score - 10));
			hideAt = flash.Lib.getTimer() + SHOW_MISS_MS;
		}
		updateScore();
	}

	function hideMissed() {
		for (i in open)
			faceUp[i] = false;
		open = [];
		hideAt = 0;
	}

	function onFrame(_:Event) {
		if (hideAt != 0 && flash.Lib.getTimer() >= hideAt) {
			hideMissed();
			draw();
		}
	}

	function updateScore() {
		scoreText.text = "Score: " + score + "     Pairs: " + pairs + " / " + Std.int(cards.length / 2) + "     Moves: " + moves;
	}

	function draw() {
		var g = table.graphics;
		g.clear();
		g.beginFill(0x1D3557);
		g.drawRect(0, 0, W, TOP);
		g.endFill();

		for (i in 0...cards.length) {
			var x = GRID_X + (i % COLS) * (CARD_W + GAP_X);
			var y = GRID_Y + Std.int(i / COLS) * (CARD_H + GAP_Y);
			if (faceUp[i]) {
				g.beginFill(matched[i] ? 0xD8F3DC : 0xFFFFFF);
				g.drawRoundRect(x, y, CARD_W, CARD_H, 12, 12);
				g.endFill();
				drawShape(g, cards[i], x + CARD_W / 2, y + CARD_H / 2);
			} else {
				g.beginFill(0x457B9D);
				g.drawRoundRect(x, y, CARD_W, CARD_H, 12, 12);
				g.endFill();
				g.lineStyle(2, 0xA8DADC);
				g.drawRoundRect(x + 6, y + 6, CARD_W - 12, CARD_H - 12, 8, 8);
				g.lineStyle();
			}
			if (i == cursor && state == Playing) {
				g.lineStyle(4, 0xFFD166);
				g.drawRoundRect(x - 4, y - 4, CARD_W + 8, CARD_H + 8, 16, 16);
				g.lineStyle();
			}
		}

		if (state != Playing) {
			g.beginFill(0x000000, 0.6);
			g.drawRect(0, TOP, W, 360 - TOP);
			g.endFill();
		}
	}

	// Eight shapes that stay easy to tell apart even at a glance.
	static function drawShape(g:Graphics, shape:Int, cx:Float, cy:Float) {
		var r = 20.0;
		g.beginFill(SHAPE_COLOURS[shape]);
		switch (shape) {
			case 0:
				g.drawCircle(cx, cy, r);
			case 1:
				g.drawRect(cx - r, cy - r, r * 2, r * 2);
			case 2:
				polygon(g, cx, cy + 3, r + 3, 3, -Math.PI / 2);
			case 3:
				polygon(g, cx, cy, r + 2, 4, -Math.PI / 2);
			case 4:
				star(g, cx, cy, r + 3, (r + 3) * 0.45);
			case 5:
				g.drawRect(cx - r, cy - 6, r * 2, 12);
				g.drawRect(cx - 6, cy - r, 12, r * 2);
			case 6:
				// A ring: the inner circle cuts a hole because fills use even-odd.
				g.drawCircle(cx, cy, r);
				g.drawCircle(cx, cy, r * 0.5);
			default:
				polygon(g, cx, cy, r, 6, 0);
		}
		g.endFill();
	}

	static function polygon(g:Graphics, cx:Float, cy:Float, r:Float, sides:Int, start:Float) {
		g.moveTo(cx + r * Math.cos(start), cy + r * Math.sin(start));
		for (k in 1...sides + 1) {
			var a = start + k * 2 * Math.PI / sides;
			g.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
		}
	}

	static function star(g:Graphics, cx:Float, cy:Float, outer:Float, inner:Float) {
		g.moveTo(cx, cy - outer);
		for (k in 1...11) {
			var a = -Math.PI / 2 + k * Math.PI / 5;
			var r = k % 2 == 0 ? outer : inner;
			g.lineTo(cx + r * Math.cos(a), cy + r * Math.sin(a));
		}
	}
}
