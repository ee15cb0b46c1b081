// Snake: arrows steer, each dot eaten adds a segment and ten points, the wall or the snake's own
// body ends the round. Everything is drawn with the vector API so the movie needs no assets.
import flash.display.Shape;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;
import flash.ui.Keyboard;

typedef Cell = {x:Int, y:Int};

enum State {
	Title;
	Playing;
	Over;
}

class Main extends Sprite {
	static inline var CELL = 20;
	static inline var COLS = 24;
	static inline var ROWS = 16;
	static inline var TOP = 40; // the score bar above the field
	static inline var START_STEP_MS = 140;
	static inline var FASTEST_STEP_MS = 70;

	var field = new Shape();
	var scoreText:TextField;
	var messageText:TextField;

	var state = Title;
	var snake:Array<Cell> = [];
	var food:Cell = {x: 0, y: 0};
	var dx = 1;
	var dy = 0;
	// Turns pressed between two steps wait here, so two quick presses (up then left) both count
	// and a single step never reverses the snake into itself.
	var turns:Array<Cell> = [];
	var score = 0;
	var best = BestScore.load();
	var lastStep = 0;

	static function main() {
		flash.Lib.current.addChild(new Main());
	}

	function new() {
		super();
		addChild(field);
		scoreText = makeText(16, 0xFFFFFF);
		scoreText.x = 12;
		scoreText.y = 8;
		messageText = makeText(20, 0xFFFF66);
		addChild(scoreText);
		addChild(messageText);

		reset();
		showMessage("SNAKE\n\nArrow keys steer the snake.\nEat the dots, avoid the walls and your tail.\n\nBest score: " + best + "\n\nPress Space to start");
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
		announceStart("snake");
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
		messageText.x = (COLS * CELL - messageText.width) / 2;
		messageText.y = TOP + (ROWS * CELL - messageText.height) / 2;
	}

	function reset() {
		var midY = Std.int(ROWS / 2);
		snake = [{x: 6, y: midY}, {x: 5, y: midY}, {x: 4, y: midY}];
		dx = 1;
		dy = 0;
		turns = [];
		score = 0;
		placeFood();
		updateScore();
		draw();
	}

	function onKey(e:KeyboardEvent) {
		var code = e.keyCode;
		if (state != Playing) {
			if (code == Keyboard.SPACE || code == Keyboard.ENTER) {
				if (state == Over)
					reset();
				state = Playing;
				showMessage("");
				lastStep = flash.Lib.getTimer();
			}
			return;
		}
		switch (code) {
			case Keyboard.LEFT: queueTurn(-1, 0);
			case Keyboard.RIGHT: queueTurn(1, 0);
			case Keyboard.UP: queueTurn(0, -1);
			case Keyboard.DOWN: queueTurn(0, 1);
			default:
		}
	}

	function queueTurn(x:Int, y:Int) {
		if (turns.length >= 2)
			return;
		var last = turns.length > 0 ? turns[turns.length - 1] : {x: dx, y: dy};
		// Ignore a press along the current line: the same way changes nothing, the opposite
		// way would bite the neck.
		if (last.x == x || last.y == y)
			return;
		turns.push({x: x, y: y});
	}

	function stepInterval():Int {
		return Std.int(Math.max(FASTEST_STEP_MS, START_STEP_MS - score / 2));
	}

	function onFrame(_:Event) {
		if (state != Playing)
			return;
		var now = flash.Lib.getTimer();
		// Catch up with at most a few steps if a frame came late, so the pace stays even.
		var steps = 0;
		while (now - lastStep >= stepInterval() && steps < 3 && state == Playing) {
			lastStep += stepInterval();
			step();
			steps++;
		}
		if (now - lastStep > stepInterval())
			lastStep = now;
		draw();
	}

	function step() {
		if (turns.length > 0) {
			var turn = turns.shift();
			dx = turn.x;
			dy = turn.y;
		}
		var head = snake[0];
		var next = {x: head.x + dx, y: head.y + dy};
		var eating = next.x == food.x && next.y == food.y;
		// The tail moves away this step unless the snake grows, so the head may take its cell.
		var body = eating ? snake.length : snake.length - 1;
		if (next.x < 0 || next.y < 0 || next.x >= COLS || next.y >= ROWS || occupied(next, body)) {
			gameOver();
			return;
		}
		snake.unshift(next);
		if (eating) {
			score += 10;
			updateScore();
			if (snake.length == COLS * ROWS) {
				gameOver();
				return;
			}
			placeFood();
		} else {
			snake.pop();
		}
	}

	function occupied(c:Cell, count:Int):Bool {
		for (i in 0...count)
			if (snake[i].x == c.x && snake[i].y == c.y)
				return true;
		return false;
	}

	function placeFood() {
		var free = [];
		for (y in 0...ROWS)
			for (x in 0...COLS)
				if (!occupied({x: x, y: y}, snake.length))
					free.push({x: x, y: y});
		if (free.length > 0)
			food = free[Std.random(free.length)];
	}

	function gameOver() {
		state = Over;
		best = BestScore.offer(score);
		updateScore();
		draw();
		showMessage("GAME OVER\n\nScore: " + score + "\n\nPress Space to play again");
	}

	function updateScore() {
		scoreText.text = "Score: " + score + "     Best: " + best;
	}

	function draw() {
		var g = field.graphics;
		g.clear();
		g.beginFill(0x1B2A1B);
		g.drawRect(0, 0, COLS * CELL, TOP);
		g.endFill();
		g.beginFill(0x0F3D1F);
		g.drawRect(0, TOP, COLS * CELL, ROWS * CELL);
		g.endFill();
		// A faint chequer so the player can judge distances.
		g.beginFill(0x124625);
		for (y in 0...ROWS)
			for (x in 0...COLS)
				if ((x + y) % 2 == 0)
					g.drawRect(x * CELL, TOP + y * CELL, CELL, CELL);
		g.endFill();

		g.beginFill(0xE8413C);
		g.drawCircle(food.x * CELL + CELL / 2, TOP + food.y * CELL + CELL / 2, CELL / 2 - 3);
		g.endFill();

		for (i in 0...snake.length) {
			var c = snake[i];
			g.beginFill(i == 0 ? 0xF2D14B : (i % 2 == 0 ? 0x8BD44A : 0x76C13A));
			g.drawRoundRect(c.x * CELL + 1, TOP + c.y * CELL + 1, CELL - 2, CELL - 2, 8, 8);
			g.endFill();
		}
		// Eyes, looking the way the snake goes.
		var head = snake[0];
		var cx = head.x * CELL + CELL / 2 + dx * 4;
		var cy = TOP + head.y * CELL + CELL / 2 + dy * 4;
		g.beginFill(0x000000);
		g.drawCircle(cx - dy * 4, cy - dx * 4, 2);
		g.drawCircle(cx + dy * 4, cy + dx * 4, 2);
		g.endFill();

		if (state != Playing) {
			g.beginFill(0x000000, 0.55);
			g.drawRect(0, TOP, COLS * CELL, ROWS * CELL);
			g.endFill();
		}
	}
}
